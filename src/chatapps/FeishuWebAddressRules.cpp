#include "chatapps/FeishuWebAddressRules.h"

namespace wexora {

namespace {

bool hostMatches(const QString& host, const QString& name)
{
    return host == name || host.endsWith(QLatin1Char('.') + name);
}

bool matchesAny(const QString& host, const QStringList& names)
{
    for (const QString& name : names) {
        if (hostMatches(host, name))
            return true;
    }
    return false;
}

QString lowerHost(const QUrl& address)
{
    return address.host().toLower();
}

QString lowerPath(const QUrl& address)
{
    return address.path().toLower();
}

bool isMessengerPath(const QString& lowerCasePath)
{
    return lowerCasePath.startsWith(QLatin1String("/messenger")) ||
           lowerCasePath.startsWith(QLatin1String("/next/messenger"));
}

} // namespace

const QStringList& feishuServiceDomains()
{
    static const QStringList domains{QStringLiteral("feishu.cn"), QStringLiteral("larksuite.com")};
    return domains;
}

const QStringList& feishuSignInHosts()
{
    static const QStringList hosts{
        QStringLiteral("accounts.feishu.cn"),     QStringLiteral("passport.feishu.cn"),
        QStringLiteral("login.feishu.cn"),        QStringLiteral("accounts.larksuite.com"),
        QStringLiteral("passport.larksuite.com"), QStringLiteral("login.larksuite.com"),
    };
    return hosts;
}

bool isFeishuHost(const QString& host)
{
    return matchesAny(host.toLower(), feishuServiceDomains());
}

FeishuAuthState authStateForPage(const std::optional<QUrl>& address, bool hasMessageList, bool hasFeed)
{
    if (!address)
        return FeishuAuthState::unknown;
    const QString host = lowerHost(*address);
    if (matchesAny(host, feishuSignInHosts()))
        return FeishuAuthState::needsLogin;
    const bool serviceHost = matchesAny(host, feishuServiceDomains());
    if (serviceHost && lowerPath(*address).startsWith(QLatin1String("/accounts/")))
        return FeishuAuthState::needsLogin;
    // Hints come from the page's document; another site could shape its markup like the messenger,
    // so only a page of the service may report itself signed in.
    if (!serviceHost)
        return FeishuAuthState::unknown;
    if (hasMessageList)
        return FeishuAuthState::conversationOpen;
    if (hasFeed)
        return FeishuAuthState::messengerReady;
    return FeishuAuthState::unknown;
}

bool isConnectingPage(FeishuAuthState state, const std::optional<QUrl>& address)
{
    if (state != FeishuAuthState::unknown || !address)
        return false;
    const QString host = lowerHost(*address);
    return matchesAny(host, feishuServiceDomains()) && !matchesAny(host, feishuSignInHosts()) &&
           !lowerPath(*address).startsWith(QLatin1String("/accounts/"));
}

std::optional<double> leftMessengerGrace(FeishuAuthState state, const std::optional<QUrl>& address)
{
    if (!isConnectingPage(state, address))
        return std::nullopt;
    return isMessengerPath(lowerPath(*address)) ? 30.0 : 4.0;
}

bool isMessengerURL(const QUrl& address)
{
    return matchesAny(lowerHost(address), feishuServiceDomains()) && isMessengerPath(lowerPath(address));
}

} // namespace wexora
