#include "backend/OIDCDiscovery.h"

#include "backend/BackendConfig.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonValue>

using namespace Qt::StringLiterals;

namespace wexora {

namespace {

std::optional<QUrl> endpoint(const QJsonObject& object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    const QUrl url(value.toString(), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || !BackendConfig::isSecureOrLoopback(url))
        return std::nullopt;
    return url;
}

} // namespace

std::optional<OIDCDiscovery> OIDCDiscovery::fromJson(const QJsonObject& object)
{
    auto authorization = endpoint(object, "authorization_endpoint"_L1);
    auto token = endpoint(object, "token_endpoint"_L1);
    if (!authorization || !token)
        return std::nullopt;
    return OIDCDiscovery{.authorizationEndpoint = std::move(*authorization), .tokenEndpoint = std::move(*token)};
}

std::optional<OIDCDiscovery> OIDCDiscovery::fromJson(const QByteArray& document)
{
    const QJsonDocument parsed = QJsonDocument::fromJson(document);
    if (!parsed.isObject())
        return std::nullopt;
    return fromJson(parsed.object());
}

} // namespace wexora
