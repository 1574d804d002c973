#include "account/AccountConstruction.h"

#include "account/AccountService.h"
#include "account/DeviceIdentifier.h"
#include "account/WebAuthenticator.h"
#include "backend/AppVersion.h"
#include "backend/BackendConfig.h"

namespace wexora {

std::unique_ptr<AccountService> makeAccountService(ShieldStore& store, const AppInfo& info,
                                                   QNetworkAccessManager* network,
                                                   std::shared_ptr<WebAuthenticator> authenticator,
                                                   const HardwareId& hardware, Preferences& standardDefaults,
                                                   EventLogger& log, const Clock& clock, QObject* parent)
{
    return std::make_unique<AccountService>(
        store, BackendConfig::fromAppInfo(info, &log), network, std::move(authenticator), deviceIdentifier(hardware),
        deviceName(), currentAppVersion(info), standardDefaults, log, clock, AccountTiming{}, parent);
}

} // namespace wexora
