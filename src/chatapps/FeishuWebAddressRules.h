#pragma once

// How the Feishu web client's addresses are read: which hosts belong to the service, which are its
// sign-in pages, and the page classification that the sign-in state comes from.

#include "chatapps/FeishuAuthState.h"

#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <optional>

namespace wexora {

// The service's two registrable domains: the mainland edition, then the international one.
const QStringList& feishuServiceDomains();
// Its six sign-in hosts, three under each domain.
const QStringList& feishuSignInHosts();

// The host equals a service domain or ends with "." and one.
bool isFeishuHost(const QString& host);
// needsLogin from the address alone; the ready states only from the hints of a page of the service.
FeishuAuthState authStateForPage(const std::optional<QUrl>& address, bool hasMessageList, bool hasFeed);
// A page of the service that is still loading: unknown, on a service host that is no sign-in page.
bool isConnectingPage(FeishuAuthState state, const std::optional<QUrl>& address);
// Seconds to wait before steering back to the messenger; none unless the page is connecting.
std::optional<double> leftMessengerGrace(FeishuAuthState state, const std::optional<QUrl>& address);
// A service page under "/messenger" or "/next/messenger".
bool isMessengerURL(const QUrl& address);

} // namespace wexora
