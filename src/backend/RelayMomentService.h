#pragma once

#include "backend/BackendClient.h"
#include "backend/MomentGenerating.h"

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QStringList>

#include <chrono>
#include <memory>

namespace wexora {

// Moment drafts and "see" readings from the product backend for the signed-in user. Nothing is retried
// or logged here. Calls may overlap.
//
// Idempotency keys cover every field that changes the answer, preference included. When a request got a
// reply that could not be used, the same request sent again gets a fresh key, so a backend that
// deduplicates by key does not hand back the same useless reply; a request that never got a usable or
// unusable reply (transport failure, server error) keeps its key.
class RelayMomentService : public MomentGenerating {
public:
    static constexpr std::chrono::milliseconds kTimeout{40'000};
    // How many requests with unusable replies are remembered for fresh keys.
    static constexpr qsizetype kRememberedUnusable = 256;

    // `salt` is the per-account secret (32 bytes): the key of the idempotency digest, never sent.
    RelayMomentService(BackendClient* client, QByteArray salt, std::chrono::milliseconds timeout = kTimeout);

    // POST "v1/moments". A reply without its required keys, or with a blank draft, is badResponse; the
    // draft comes back untrimmed.
    QCoro::Task<MomentResult<MomentDraft>> generate(MomentRequest request) override;
    // POST "v1/moments/local/views". Each statement gets a fresh random id.
    QCoro::Task<MomentResult<SeeView>> see(QString source) override;

    // "moment", mode, purpose, source, direction, intent, anchors joined with ",", tone, base, variant,
    // correction (absent ones as empty texts), then the preference when there is one, joined with "|"
    // (texts escaped so that different requests never give the same message). A fresh attempt marks the
    // first text ("moment#1").
    QString idempotencyKey(const MomentRequest& request, int freshAttempt = 0) const;
    // "moment_see|" and the source; a fresh attempt as "moment_see#1|".
    QString seeIdempotencyKey(const QString& source, int freshAttempt = 0) const;

    // The request bodies with the given key.
    static QByteArray body(const MomentRequest& request, const QString& key);
    static QByteArray viewBody(const QString& source, const QString& key);

    // Statuses and client failures to moment failures, in one place: a 200 reply goes on to decoding.
    static MomentResult<BackendResponse> mapResult(const BackendResult& result);
    // Strict readers of the two replies; a blank draft counts as unreadable.
    static MomentResult<MomentDraft> decodeDraft(const QByteArray& body);
    static MomentResult<SeeView> decodeSee(const QByteArray& body);

private:
    // Base keys of requests whose last reply was unusable, with the number of unusable replies so far.
    struct UnusableReplies {
        QHash<QString, int> counts;
        QStringList order;

        int count(const QString& baseKey) const { return counts.value(baseKey, 0); }
        void record(const QString& baseKey, int attemptsSoFar);
    };

    // Records an answer too long to read as unusable for `baseKey`.
    QCoro::Task<MomentResult<BackendResponse>> post(QString path, QByteArray body, QString baseKey, int freshAttempt);

    QPointer<BackendClient> m_client;
    QByteArray m_salt;
    std::chrono::milliseconds m_timeout;
    std::shared_ptr<UnusableReplies> m_unusable;
};

} // namespace wexora
