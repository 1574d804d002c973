#pragma once

#include <QCoro/QCoroTask>

#include <QtCore/QByteArray>

#include <chrono>

class QNetworkReply;

namespace wexora {

// The most a reply may carry, by what it carries. Each is far above any real answer and small enough that
// reading and parsing it on the main thread stays a matter of milliseconds; a longer reply is cut off as it
// arrives and counts as unusable.
namespace reply_limits {
// Model and moment relay answers: a draft or a verdict of a few thousand characters.
inline constexpr qint64 kRelay = qint64(2) << 20;
// The backend's account answers: tokens, meta information, error bodies.
inline constexpr qint64 kAccount = qint64(256) << 10;
// The identity provider's discovery document and token answer (an ID token with its claims).
inline constexpr qint64 kIdentityProvider = qint64(1) << 20;
// A model service's list of models.
inline constexpr qint64 kModelList = qint64(1) << 20;
} // namespace reply_limits

// One reply as it was read: complete (status and whole body), cut off for being longer than allowed, or
// failed on the way (no connection, reset, the deadline, not HTTP).
struct BoundedReply {
    enum class Outcome { complete, tooLarge, transportFailed };

    Outcome outcome = Outcome::transportFailed;
    // The HTTP status; 0 when the reply had none.
    int status = 0;
    // Empty unless complete.
    QByteArray body;
};

// Awaits `reply` (which the caller keeps alive and deletes), taking its body as it arrives. A body longer
// than `limit` (as declared, or as it arrives) stops the transfer at once: tooLarge. `deadline` bounds the whole
// request from this call on, however slowly the answer trickles in: past it the transfer stops and the reply
// counts as failed. Only connection failures count as transport failures; a 4xx or 5xx is complete.
QCoro::Task<BoundedReply> readBounded(QNetworkReply* reply, qint64 limit, std::chrono::milliseconds deadline);

} // namespace wexora
