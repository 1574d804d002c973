#include "backend/BackendConfig.h"

#include "platform/AppInfo.h"
#include "stores/EventLogger.h"

#include <QtNetwork/QHostAddress>

using namespace Qt::StringLiterals;

#ifndef WEXORA_WEBSITE_URL
#define WEXORA_WEBSITE_URL "https://wexora.app"
#endif

namespace wexora {

namespace {

std::optional<QUrl> parseUrl(const QString& text)
{
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    return url;
}

void logRejected(EventLogger* log, const QString& key, const QString& reason)
{
    if (log)
        log->log(u"app"_s, u"backendConfigRejected"_s,
                 {.level = LogLevel::error, .fields = {{u"key"_s, key}, {u"reason"_s, reason}}});
}

} // namespace

std::optional<QString> BackendConfig::infoString(const QString& key, const AppInfo& info)
{
    const QVariant value = info.value(key);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    QString text = value.toString();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

bool BackendConfig::isSecureOrLoopback(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme().compare(u"https"_s, Qt::CaseInsensitive) == 0)
        return true;
    const QString host = url.host();
    if (host.compare(u"localhost"_s, Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

std::optional<BackendConfig> BackendConfig::fromAppInfo(const AppInfo& info, EventLogger* log)
{
    const auto base = infoString(AppInfo::kApiBaseUrl, info);
    if (!base)
        return std::nullopt;
    const auto baseURL = parseUrl(*base);
    if (!baseURL) {
        logRejected(log, AppInfo::kApiBaseUrl, u"invalid"_s);
        return std::nullopt;
    }
    if (!isSecureOrLoopback(*baseURL)) {
        logRejected(log, AppInfo::kApiBaseUrl, u"insecure"_s);
        return std::nullopt;
    }
    BackendConfig config;
    config.baseURL = *baseURL;
    if (const auto issuer = infoString(AppInfo::kAuthingIssuer, info)) {
        if (const auto issuerURL = parseUrl(*issuer)) {
            if (isSecureOrLoopback(*issuerURL))
                config.authingIssuer = *issuerURL;
            else
                logRejected(log, AppInfo::kAuthingIssuer, u"insecure"_s);
        }
    }
    config.authingAppId = infoString(AppInfo::kAuthingAppId, info);
    return config;
}

const QUrl& BackendConfig::termsURL()
{
    static const QUrl url(QStringLiteral(WEXORA_WEBSITE_URL "/terms.html"));
    return url;
}

const QUrl& BackendConfig::privacyURL()
{
    static const QUrl url(QStringLiteral(WEXORA_WEBSITE_URL "/privacy.html"));
    return url;
}

const QUrl& BackendConfig::helpCenterURL()
{
    static const QUrl url(QStringLiteral(WEXORA_WEBSITE_URL "/help.html"));
    return url;
}

} // namespace wexora
