#include "backend/OIDCRequest.h"

#include "backend/OpenIDConnect.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QStringList>

using namespace Qt::StringLiterals;

namespace wexora {

std::optional<OIDCRequest> OIDCRequest::create()
{
    OIDCRequest request;
    auto verifier = randomURLSafeString();
    if (!verifier)
        return std::nullopt;
    request.verifier = std::move(*verifier);
    request.challenge = pkceChallenge(request.verifier);
    auto state = randomURLSafeString();
    auto nonce = randomURLSafeString();
    if (!state || !nonce)
        return std::nullopt;
    request.state = std::move(*state);
    request.nonce = std::move(*nonce);
    return request;
}

std::expected<QString, OIDCRequest::CallbackError> OIDCRequest::parseCallback(const QUrl& redirect) const
{
    const QList<QueryItem> items = queryItems(redirect);
    const auto returnedState = queryValue(u"state"_s, items);
    if (!returnedState || *returnedState != state)
        return std::unexpected(CallbackError::stateMismatch);
    if (queryValue(u"error"_s, items))
        return std::unexpected(CallbackError::denied);
    auto code = queryValue(u"code"_s, items);
    if (!code || code->isEmpty())
        return std::unexpected(CallbackError::missingCode);
    return std::move(*code);
}

bool OIDCRequest::verifyNonce(const QString& idToken) const
{
    const QStringList pieces = idToken.split(u'.', Qt::SkipEmptyParts);
    if (pieces.size() != 3)
        return false;
    QByteArray payload = pieces.at(1).toLatin1();
    if (QString::fromLatin1(payload) != pieces.at(1))
        return false; // not ASCII, so not base64url
    payload.replace('-', '+').replace('_', '/');
    while (payload.size() % 4 != 0)
        payload.append('=');
    const auto decoded = QByteArray::fromBase64Encoding(payload, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return false;
    const QJsonDocument document = QJsonDocument::fromJson(*decoded);
    if (!document.isObject())
        return false;
    const QJsonValue claimed = document.object().value("nonce"_L1);
    return claimed.isString() && claimed.toString() == nonce;
}

} // namespace wexora
