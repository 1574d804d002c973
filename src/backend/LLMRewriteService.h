#pragma once

#include "backend/LLMBackend.h"
#include "backend/LLMVerdict.h"
#include "engine/RewriteService.h"

#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <chrono>
#include <expected>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace wexora {

class AsyncGate;
class EventLogger;

// The rewrite service that asks the model, through a relay, for every judgment and rewrite. Around each
// model call it keeps a verdict cache per text (failures are never kept), joins identical judge requests
// under way, admits at most four model calls at once (AsyncGate), waits and retries once when the relay
// reports the model unavailable, asks once more when a reply cannot be used, and falls back to the counter
// rules when the relay rejects a counter request. Its events (category "llm") carry lengths, never text.
//
// Lives on the main thread; operations interleave only at their awaits. Each operation keeps the service's
// state and the backend alive until it finishes, so destroying the service while calls are under way is
// safe: they complete against the state they started with.
//
// A request that must bring a fresh answer gets a fresh idempotency key: the backend is told how many
// answers this same request has already spent (unusable ones, this call's first reply included; for a
// rejudge every earlier answer with that correction, as it is asked again only when the last did not do),
// so neither the retry nor a later repeat can be answered from the backend's record of a rejected reply.
// The wait-and-retry after an unavailable model keeps the key.
class LLMRewriteService final : public QObject, public RewriteService {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kUnavailableRetryDelay{800};

    // `log` must outlive every call; by default the process-wide logger.
    explicit LLMRewriteService(std::shared_ptr<LLMBackend> backend, EventLogger* log = nullptr,
                               std::chrono::milliseconds unavailableRetryDelay = kUnavailableRetryDelay,
                               QObject* parent = nullptr);
    ~LLMRewriteService() override;

    bool judgesAllMessages() const override { return true; }
    QCoro::Task<RewriteResult<MessageVerdict>> judge(QString text, SoftenLevel level) override;
    QCoro::Task<RewriteResult<MessageVerdict>> rejudge(QString text, SoftenLevel level,
                                                       FaithfulnessFailure correction) override;
    QCoro::Task<RewriteResult<RewriteOutput>> rewrite(QString text, SoftenLevel level) override;
    QCoro::Task<RewriteResult<QString>> convertRant(QString text, RantTone tone, QList<RantIntent> intents) override;
    QCoro::Task<RewriteResult<CounterReply>> draftCounter(CounterRequest request) override;
    QCoro::Task<RewriteResult<OutgoingCheck>> checkOutgoing(QString text) override;

    // The catalogue of a model service the user holds a key for; see ModelListRequest.h. Uses no state of
    // any service and not the gate.
    static QCoro::Task<std::expected<QStringList, RewriteServiceError>> listModels(QUrl baseURL, QString key,
                                                                                   QNetworkAccessManager& http);

    // The verdict a message text would be judged at a level: the level's rewrite, or the other one when it
    // is missing; no text for points.
    static MessageVerdict messageVerdict(const LLMVerdict& verdict, SoftenLevel level);

    // Inspection.
    std::optional<LLMVerdict> cachedVerdict(const QString& text) const;
    bool isInFlight(const QString& text) const;
    const AsyncGate& gate() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace wexora
