#pragma once

#include "engine/JudgmentCache.h"
#include "engine/MaskMap.h"
#include "engine/MessageVerdict.h"
#include "engine/RewriteOutput.h"
#include "engine/RewriteService.h"
#include "engine/RewriteServiceError.h"
#include "engine/ShieldedMessage.h"
#include "engine/SoftenLevel.h"
#include "engine/StoredJudgment.h"
#include "engine/ThornAnalysis.h"

#include <QCoro/QCoroTask>

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QStringView>

#include <memory>
#include <optional>

namespace wexora {

// Decides what the user sees in place of one incoming message at one soften level, combining the
// local thorn scan with a rewrite service, checking every rewrite for faithfulness before it is
// used, and remembering outcomes, analyses and (with the model service) the model's judgments.
//
// Main thread only. An engine is replaced whenever its service changes; a resolve still waiting
// for the service keeps the old engine's state alive and finishes against it, so dropping an
// engine mid-resolve is safe.
class ShieldEngine {
public:
    using Outcome = ShieldedMessage::Outcome;

    // Texts longer than this (in characters) never go to the service.
    static constexpr qsizetype kMaxJudgedCharacters = 6000;

    // `judgments` is the per-account judgment cache; only given together with a judge-all service.
    explicit ShieldEngine(std::shared_ptr<RewriteService> service, std::shared_ptr<JudgmentCache> judgments = nullptr);
    ~ShieldEngine();
    ShieldEngine(const ShieldEngine&) = delete;
    ShieldEngine& operator=(const ShieldEngine&) = delete;

    const std::shared_ptr<RewriteService>& service() const;
    // The failure of the last judge call that failed for a reason other than a bad reply.
    std::optional<RewriteServiceError> lastServiceError() const;
    // A service probe forgets the last failure so the next message is sent to the service again.
    void clearLastServiceError();

    // The message's analysis: from the analysis cache (possibly a model's), else a fresh scan that is kept.
    ThornAnalysis analyze(const QString& text);
    // An outcome that needs no service call, or none.
    std::optional<Outcome> immediateOutcome(const QString& text);
    // The remembered outcome for the key, or one built from a stored model judgment; else none.
    std::optional<Outcome> cachedOutcome(const QString& text, SoftenLevel level, bool maskNames);
    // Always gives an outcome and never fails: every failure becomes an outcome.
    QCoro::Task<Outcome> resolveOutcome(QString text, SoftenLevel level, bool maskNames, QStringList memberNames);

    // Fingerprint, "|", level, "|", "true"/"false"; the shield session uses the same key.
    static QString outcomeKey(QStringView text, SoftenLevel level, bool maskNames);
    // Whether the text needs no judgment: a lone web address, only digits and separators, or fewer
    // than three letters.
    static bool isTrivial(QStringView text);
    // One judgedByModel thorn per fragment (one with an empty fragment when there are none); the
    // tags, or strongDispleasure when there are none. A thorny verdict always yields a thorn.
    static ThornAnalysis modelAnalysis(const QStringList& fragments, const QList<ToneTag>& tags);

    // The rule-based rewrite of an over-long thorny text, whatever service the engine holds.
    static Outcome rewriteLocally(QStringView text, SoftenLevel level);

private:
    struct State;
    static QCoro::Task<Outcome> resolve(std::shared_ptr<State> state, QString text, SoftenLevel level, bool maskNames,
                                        QStringList memberNames);
    static QCoro::Task<Outcome> judgeMessage(std::shared_ptr<State> state, QString text, QString fingerprint,
                                             QString key, SoftenLevel level, bool maskNames, QStringList memberNames);

    std::shared_ptr<State> m_state;
};

} // namespace wexora
