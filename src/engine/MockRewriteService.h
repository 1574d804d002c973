#pragma once

#include "engine/RewriteService.h"

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QStringView>

namespace wexora {

// The rewrite service that works entirely offline, from the local rules, with hand-written outputs
// for the two demonstration messages. It can pretend to be down so the failure paths can be seen
// without a network. No state between calls; every call finishes without waiting.
class MockRewriteService final : public RewriteService {
public:
    // The hand-written outputs of one sample message.
    struct Canned {
        QString light;
        QString mid;
        QStringList points;

        bool operator==(const Canned&) const = default;
    };

    // With `simulateFailure`, the requirements that would produce a rewrite fail with unavailable.
    explicit MockRewriteService(bool simulateFailure = false) : m_simulateFailure(simulateFailure) {}

    bool simulateFailure() const { return m_simulateFailure; }

    // Whitespace-normalised sample text (NFC) → its outputs; built once, read-only afterwards.
    static const QHash<QString, Canned>& cannedTable();
    // The rule-based rewrite without failure simulation: the canned outputs for a sample, otherwise
    // the softener at the level with the text's key points.
    static RewriteOutput ruleBasedRewrite(QStringView text, SoftenLevel level);
    // A verdict from the local scan: not thorny without thorns, else the rule-based rewrite.
    static MessageVerdict ruleBasedVerdict(QStringView text, SoftenLevel level);

    bool judgesAllMessages() const override { return false; }
    QCoro::Task<RewriteResult<MessageVerdict>> judge(QString text, SoftenLevel level) override;
    QCoro::Task<RewriteResult<MessageVerdict>> rejudge(QString text, SoftenLevel level,
                                                       FaithfulnessFailure correction) override;
    QCoro::Task<RewriteResult<RewriteOutput>> rewrite(QString text, SoftenLevel level) override;
    QCoro::Task<RewriteResult<QString>> convertRant(QString text, RantTone tone, QList<RantIntent> intents) override;
    QCoro::Task<RewriteResult<CounterReply>> draftCounter(CounterRequest request) override;
    QCoro::Task<RewriteResult<OutgoingCheck>> checkOutgoing(QString text) override;

private:
    bool m_simulateFailure = false;
};

} // namespace wexora
