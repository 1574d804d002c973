#pragma once

#include "app/MenuBarRow.h"
#include "app/StatusItem.h"

#include <functional>

namespace wexora {

class AppInfo;
class AppPaths;
class Clock;
class EventLogger;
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
    EventLogger* log = nullptr;
    UserNotifications& notifications;
    Updater& updater;
    // The tray mark; without it the tray item has no image.
    StatusItem::IconSource statusIcon{};
    // The process in front when the popover opens; none when it cannot be told.
    std::function<SourceApp()> frontmostApp{};
};

} // namespace wexora
