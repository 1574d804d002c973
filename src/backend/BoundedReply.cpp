#include "backend/BoundedReply.h"

#include <QCoro/QCoroNetworkReply>

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

#include <memory>

namespace wexora {

namespace {

constexpr qint64 kReadBufferBytes = 256 * 1024;

struct Reading {
    QByteArray body;
    bool tooLarge = false;
    bool stopped = false;
};

// Stops the transfer on a later turn of the event loop, so the awaiting coroutine never resumes inside the
// signal that found the reason.
void stopLater(QNetworkReply* reply, Reading& reading)
{
    if (reading.stopped)
        return;
    reading.stopped = true;
    QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
}

bool isTransportError(QNetworkReply::NetworkError error, bool hasStatus)
{
    if (error == QNetworkReply::NoError)
        return false;
    if (!hasStatus)
        return true;
    // Qt reports 4xx and 5xx as errors too; errors below 200 and protocol failures are the connection's own.
    const int code = static_cast<int>(error);
    return code < 200 || error == QNetworkReply::ProtocolFailure || error == QNetworkReply::ProtocolUnknownError;
}

} // namespace

QCoro::Task<BoundedReply> readBounded(QNetworkReply* reply, qint64 limit, std::chrono::milliseconds deadline)
{
    if (!reply)
        co_return BoundedReply{};
    auto reading = std::make_shared<Reading>();
    QPointer<QNetworkReply> guard(reply);

    const auto take = [reply, reading, limit] {
        if (reading->stopped)
            return;
        // Read no more than one byte past the limit: that byte is enough to know.
        const qint64 room = limit + 1 - reading->body.size();
        if (room > 0)
            reading->body += reply->read(room);
        if (reading->body.size() > limit) {
            reading->tooLarge = true;
            reading->body.clear();
            stopLater(reply, *reading);
        }
    };
    const auto checkDeclared = [reply, reading, limit] {
        const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
        if (declared.isValid() && declared.toLongLong() > limit) {
            reading->tooLarge = true;
            stopLater(reply, *reading);
        }
    };

    // Qt stops taking data from the connection while this much waits unread, so what arrives past the limit
    // before the transfer stops stays small however fast the sender is. Set again on the next turn of the loop:
    // Qt 6.4 starts a request with a body on a later turn and does not hand a size set before that to its
    // transfer thread; a POST would otherwise take in all the sender can send.
    reply->setReadBufferSize(kReadBufferBytes);
    QMetaObject::invokeMethod(
        reply, [reply] { reply->setReadBufferSize(kReadBufferBytes); }, Qt::QueuedConnection);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, checkDeclared);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, take);
    auto* timer = new QTimer(reply);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, reply, [reply, reading] { stopLater(reply, *reading); });
    timer->start(deadline);

    if (!reply->isFinished()) {
        checkDeclared();
        take();
        co_await reply;
    }
    if (!guard)
        co_return BoundedReply{};
    timer->stop();
    take();

    BoundedReply result;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    result.status = status.isValid() ? status.toInt() : 0;
    if (reading->tooLarge) {
        result.outcome = BoundedReply::Outcome::tooLarge;
        co_return result;
    }
    if (reading->stopped || isTransportError(reply->error(), status.isValid())) {
        result.outcome = BoundedReply::Outcome::transportFailed;
        co_return result;
    }
    result.outcome = BoundedReply::Outcome::complete;
    result.body = std::move(reading->body);
    co_return result;
}

} // namespace wexora
