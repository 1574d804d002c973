#include "overlay/NativeMessageJudgment.h"

#include "engine/MessageFingerprint.h"
#include "engine/ShieldEngine.h"
#include "overlay/NativeShieldLayout.h"
#include "session/ShieldDecisions.h"
#include "stores/ProtectedChat.h"

namespace wexora {

namespace {

constexpr QChar kObjectReplacement(0xFFFC);

bool isBlank(const QString& text)
{
    QString stripped = text;
    stripped.remove(kObjectReplacement);
    return stripped.trimmed().isEmpty();
}

} // namespace

ShieldRow nativeShieldRow(const ConversationMessage& message)
{
    ShieldRow row{.text = message.text,
                  .sender = message.sender,
                  .fromOthers = message.direction == ConversationMessage::Direction::incoming};
    // An attachment alone reads as placeholder characters: nothing to judge, the overlay shows it.
    if (isBlank(message.text))
        row.nonTextKind = QStringLiteral("attachment");
    return row;
}

QStringList namesToMask(const QString& title, const ConversationMessage& message)
{
    QStringList names{title};
    if (message.sender)
        names.append(*message.sender);
    return names;
}

NativeMessageJudgment judgmentForOutcome(const ShieldedMessage::Outcome& outcome, const ThornAnalysis& analysis,
                                         SoftenLevel level, bool showToneTags, const QStringList& names)
{
    using Kind = ShieldedMessage::Outcome::Kind;
    using Effect = NativeMessageJudgment::Effect;
    NativeMessageJudgment judgment{.analysis = analysis};
    switch (outcome.kind()) {
    case Kind::softened: {
        const auto* softened = outcome.asSoftened();
        judgment.decision =
            NativeMessageDecision::softened(softenedDisplayText(level, softened->text, softened->points),
                                            showToneTags ? analysis.tags : QList<ToneTag>{});
        judgment.effect = Effect::softened;
        break;
    }
    case Kind::unsafe:
        judgment.decision = NativeMessageDecision::notice(QString::fromUtf8(kUnsafeNotice));
        break;
    case Kind::nonText:
    case Kind::clean:
        judgment.decision = NativeMessageDecision::show();
        break;
    case Kind::pending:
        judgment.decision = NativeMessageDecision::pending();
        judgment.effect = Effect::processing;
        break;
    case Kind::serviceUnavailable:
        judgment.decision = NativeMessageDecision::notice(QString::fromUtf8(kServiceDownNotice));
        judgment.effect = Effect::serviceDown;
        judgment.names = names;
        break;
    }
    return judgment;
}

NativeMessageJudgment judgeNativeMessage(ShieldEngine& engine, const ConversationMessage& message,
                                         const ProtectedChat& chat, const QString& title, SoftenLevel level,
                                         bool maskNames, bool showToneTags)
{
    const RowJudgment row = judgeRow(engine, nativeShieldRow(message), chat, level, maskNames);
    switch (row.source) {
    case RowJudgment::Source::unjudged:
    case RowJudgment::Source::nonText:
        return {.decision = NativeMessageDecision::show()};
    case RowJudgment::Source::cache:
    case RowJudgment::Source::rules:
        return judgmentForOutcome(row.outcome, row.analysis, level, showToneTags, namesToMask(title, message));
    case RowJudgment::Source::model:
        break;
    }
    return {.decision = NativeMessageDecision::pending(),
            .effect = NativeMessageJudgment::Effect::needsModel,
            .analysis = row.analysis,
            .names = namesToMask(title, message),
            .analysisKey = ShieldEngine::outcomeKey(message.text, level, maskNames)};
}

QString thornNudgeKey(NativeIMApp app, const QString& title)
{
    return toString(app) + QLatin1Char('|') + messageFingerprint(title);
}

QString softenedMessageKey(NativeIMApp app, const QString& title, const QString& text)
{
    return thornNudgeKey(app, title) + QLatin1Char('|') + messageFingerprint(text);
}

} // namespace wexora
