#pragma once

#include <QtCore/QString>
#include <QtCore/QUrl>

#include <optional>

namespace wexora {

class AppInfo;
class EventLogger;

// Where the product backend and the identity provider are, read once from the information list.
// Bearer tokens travel to these addresses, so each must be https unless it is a loopback host.
struct BackendConfig {
    QUrl baseURL;
    std::optional<QUrl> authingIssuer;
    std::optional<QString> authingAppId;

    // None when the base URL is missing, not a URL, or neither https nor loopback. An issuer that is not
    // a URL, or is plain http to another host, is left out (sign-in is then not offered). Rejections are
    // logged without the addresses.
    static std::optional<BackendConfig> fromAppInfo(const AppInfo& info, EventLogger* log = nullptr);
    // The value of the key when it is a string with at least one character.
    static std::optional<QString> infoString(const QString& key, const AppInfo& info);
    // https, or any scheme to 127.0.0.0/8, ::1 or localhost.
    static bool isSecureOrLoopback(const QUrl& url);

    bool isAuthingConfigured() const { return authingIssuer.has_value() && authingAppId.has_value(); }

    // The maker's terms-of-service and privacy-policy pages, and its help centre.
    static const QUrl& termsURL();
    static const QUrl& privacyURL();
    static const QUrl& helpCenterURL();

    bool operator==(const BackendConfig&) const = default;
};

} // namespace wexora
