#pragma once

#include "app/MenuBarRow.h"
#include "app/StatusItem.h"

#include <functional>

class QNetworkAccessManager;

namespace wexora {

class AppInfo;
class Appearance;
class AppPaths;
class Clock;
class EventLogger;
class HardwareId;
class Keychain;
class Preferences;
class UserNotifications;
class Updater;

// The platform layers the composition root builds on: the real ones in the executable, simulated ones in
// tests. Everything here outlives the root.
struct ProductLayers {
    Preferences& standard;
    const AppInfo& info;
    const AppPaths& paths;
    const Clock& clock;
    Keychain* keychain = nullptr; // null: secrets live in memory only
    EventLogger* log = nullptr;   // null: an event log of the root's own under `paths`
    UserNotifications& notifications;
    Updater& updater;
    // The desktop's colour scheme: the tray mark is recoloured for it.
    Appearance& appearance;
    // The process's network access and the machine's identity, for the account service; null: the root's own
    // network access and /etc/machine-id.
    QNetworkAccessManager* network = nullptr;
    const HardwareId* hardware = nullptr;
    // Draws the tray mark instead of the design kit's (tests count the redraws with it).
    StatusItem::IconSource statusIcon{};
    // The process in front when the popover opens; none when it cannot be told.
    std::function<SourceApp()> frontmostApp{};
};

} // namespace wexora
