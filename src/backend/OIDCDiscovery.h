#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QJsonObject>
#include <QtCore/QUrl>

#include <optional>

namespace wexora {

// What the application reads of an identity provider's discovery document.
struct OIDCDiscovery {
    QUrl authorizationEndpoint;
    QUrl tokenEndpoint;

    // Both "authorization_endpoint" and "token_endpoint" are required absolute URL strings; other keys are
    // ignored. The code verifier and then the tokens travel to these addresses, so an endpoint that is
    // neither https nor on a loopback host is refused like a malformed one.
    static std::optional<OIDCDiscovery> fromJson(const QJsonObject& object);
    static std::optional<OIDCDiscovery> fromJson(const QByteArray& document);

    bool operator==(const OIDCDiscovery&) const = default;
};

} // namespace wexora
