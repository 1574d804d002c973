#include "backend/RelayBackend.h"

#include "backend/IdempotencyKey.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

using namespace Qt::StringLiterals;

namespace wexora {

RelayBackend::RelayBackend(BackendClient* client, QByteArray salt, std::chrono::milliseconds timeout)
    : m_client(client), m_salt(std::move(salt)), m_timeout(timeout)
{}

QString RelayBackend::idempotencyKey(LLMRequestKind kind, const QString& payload,
                                     std::optional<FaithfulnessFailure> correction, int freshAttempt) const
{
    QString head = toString(kind);
    if (correction)
        head += u'+' + toString(*correction);
    if (freshAttempt > 0)
        head += u'#' + QString::number(freshAttempt);
    return wexora::idempotencyKey(m_salt, head + u'|' + payload);
}

QByteArray RelayBackend::body(LLMRequestKind kind, const QString& payload,
                              std::optional<FaithfulnessFailure> correction, int freshAttempt) const
{
    QJsonObject object{{u"kind"_s, toString(kind)},
                       {u"user"_s, payload},
                       {u"idempotency_key"_s, idempotencyKey(kind, payload, correction, freshAttempt)}};
    if (correction)
        object.insert(u"correction"_s, toString(*correction));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

LLMResult RelayBackend::mapResult(const BackendResult& result)
{
    if (!result) {
        if (result.error().kind == BackendError::Kind::signedOut)
            return std::unexpected(RewriteServiceError::unauthorized);
        // A reply too long to read is an unusable answer, not an outage: asking again would fetch it again.
        if (result.error().kind == BackendError::Kind::decoding)
            return std::unexpected(RewriteServiceError::badResponse);
        return std::unexpected(RewriteServiceError::unavailable);
    }
    switch (result->status) {
    case 200: {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(result->body, &error);
        if (error.error != QJsonParseError::NoError || !document.isObject())
            return std::unexpected(RewriteServiceError::badResponse);
        const QJsonValue content = document.object().value(u"content"_s);
        if (!content.isString())
            return std::unexpected(RewriteServiceError::badResponse);
        return content.toString();
    }
    case 400:
    case 413:
        return std::unexpected(RewriteServiceError::modelRejected);
    case 401:
    case 403:
        return std::unexpected(RewriteServiceError::unauthorized);
    default:
        return std::unexpected(RewriteServiceError::unavailable);
    }
}

QCoro::Task<LLMResult> RelayBackend::complete(LLMRequestKind kind, QString payload,
                                              std::optional<FaithfulnessFailure> correction, int freshAttempt)
{
    if (!m_client)
        co_return std::unexpected(RewriteServiceError::unavailable);
    const BackendResult result = co_await m_client->sendAuthorized(
        "POST", u"v1/llm/complete"_s, body(kind, payload, correction, freshAttempt), m_timeout);
    co_return mapResult(result);
}

} // namespace wexora
