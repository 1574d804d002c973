#pragma once

#include "backend/BackendClient.h"
#include "backend/LLMBackend.h"

#include <QtCore/QByteArray>
#include <QtCore/QPointer>

#include <chrono>

namespace wexora {

// Model calls relayed by the product backend ("v1/llm/complete") for the signed-in user. Holds only
// immutable fields, so any number of calls may run at once; each makes one attempt.
class RelayBackend : public LLMBackend {
public:
    static constexpr std::chrono::milliseconds kTimeout{40'000};

    // `salt` is the per-account secret (32 bytes): the key of the idempotency digest, never sent.
    RelayBackend(BackendClient* client, QByteArray salt, std::chrono::milliseconds timeout = kTimeout);

    // Answers with the reply's "content" (empty included), or unavailable, unauthorized, modelRejected,
    // badResponse; never timeout (a time-out is a transport failure, hence unavailable).
    QCoro::Task<LLMResult> complete(LLMRequestKind kind, QString payload, std::optional<FaithfulnessFailure> correction,
                                    int freshAttempt) override;

    // Kind and payload as "kind|payload". A correction or a fresh attempt goes into the part before the
    // first "|" (neither a kind nor a correction name contains "|"), so such requests get keys of their
    // own while the plain request keeps its key.
    QString idempotencyKey(LLMRequestKind kind, const QString& payload,
                           std::optional<FaithfulnessFailure> correction = std::nullopt, int freshAttempt = 0) const;

    // The request body: "kind", "user", "correction" (only when given) and "idempotency_key".
    QByteArray body(LLMRequestKind kind, const QString& payload, std::optional<FaithfulnessFailure> correction,
                    int freshAttempt) const;

    // Status and client failures to the rewrite service's failures, in one place.
    static LLMResult mapResult(const BackendResult& result);

private:
    QPointer<BackendClient> m_client;
    QByteArray m_salt;
    std::chrono::milliseconds m_timeout;
};

} // namespace wexora
