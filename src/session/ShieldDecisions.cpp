#include "session/ShieldDecisions.h"

#include "engine/ShieldEngine.h"
#include "stores/ProtectedChat.h"
#include "stores/ShieldSettings.h"

namespace wexora {

SoftenLevel effectiveLevel(const std::optional<ProtectedChat>& chat, const ShieldSettings& settings)
{
    if (chat && chat->level)
        return *chat->level;
    return settings.level;
}

RowJudgment judgeRow(ShieldEngine& engine, const ShieldRow& row, const std::optional<ProtectedChat>& chat,
                     SoftenLevel level, bool maskNames)
{
    using Outcome = ShieldedMessage::Outcome;
    if (row.nonTextKind)
        return {.source = RowJudgment::Source::nonText, .outcome = Outcome::nonText(*row.nonTextKind)};
    if (!row.fromOthers || (chat && !chat->shieldsSender(row.sender)))
        return {};
    RowJudgment judgment{.analysis = engine.analyze(row.text)};
    if (auto cached = engine.cachedOutcome(row.text, level, maskNames)) {
        judgment.source = RowJudgment::Source::cache;
        judgment.outcome = std::move(*cached);
    } else if (auto immediate = engine.immediateOutcome(row.text)) {
        judgment.source = RowJudgment::Source::rules;
        judgment.outcome = std::move(*immediate);
    } else {
        judgment.source = RowJudgment::Source::model;
        judgment.outcome = Outcome::pending();
    }
    return judgment;
}

} // namespace wexora
