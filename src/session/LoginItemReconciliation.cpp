#include "session/LoginItemReconciliation.h"

#include "platform/LoginItemService.h"

namespace wexora {

LoginItemStep loginItemStep(bool launchAtLogin, bool entryPresent, bool allowed)
{
    if (!allowed || launchAtLogin == entryPresent)
        return LoginItemStep::keep;
    return launchAtLogin ? LoginItemStep::add : LoginItemStep::remove;
}

std::expected<LoginItemStep, QString> reconcileLoginItem(bool launchAtLogin, bool allowed, LoginItemService& item)
{
    // Not even asked about when it may not be changed.
    const LoginItemStep step =
        allowed ? loginItemStep(launchAtLogin, item.isRegistered(), allowed) : LoginItemStep::keep;
    std::expected<void, QString> result;
    switch (step) {
    case LoginItemStep::keep:
        return step;
    case LoginItemStep::add:
        result = item.registerItem();
        break;
    case LoginItemStep::remove:
        result = item.unregisterItem();
        break;
    }
    if (!result)
        return std::unexpected(result.error());
    return step;
}

} // namespace wexora
