#pragma once

#include <QtCore/QObject>

#include <memory>

class QNetworkAccessManager;

namespace wexora {

class AccountService;
class AppInfo;
class WebAuthenticator;
class Clock;
class EventLogger;
class HardwareId;
class Preferences;
class ShieldStore;

// How the composition root builds the one account service of the process, after the shield store and
// before the shield session: the backend configuration and the running version from the information
// list, the process's network access, the login-window authenticator, this machine's device
// identifier and name, and the standard preferences. Every argument must outlive the service.
std::unique_ptr<AccountService> makeAccountService(ShieldStore& store, const AppInfo& info,
                                                   QNetworkAccessManager* network,
                                                   std::shared_ptr<WebAuthenticator> authenticator,
                                                   const HardwareId& hardware, Preferences& standardDefaults,
                                                   EventLogger& log, const Clock& clock, QObject* parent = nullptr);

} // namespace wexora
