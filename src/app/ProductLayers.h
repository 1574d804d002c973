#pragma once

#include "app/BrowserParts.h"
#include "app/MenuBarRow.h"
#include "app/StatusItem.h"

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace wexora {

class Accessibility;
class AppInfo;
class Appearance;
class AppPaths;
class Clock;
class EventLogger;
class EventMonitors;
class EventTap;
class HardwareId;
class HotKeys;
class InputMethodWatcher;
class KeyPoster;
class Keychain;
class LoginItemService;
class Pasteboard;
class Preferences;
class UserNotifications;
class Updater;
class WindowList;
class Workspace;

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
    // The desktop's layers for reading and guarding chat clients: AT-SPI and X11 on an X11 session, ones that
    // decline everything elsewhere (never trusted), simulated ones in tests. Null only where a test builds
    // the root without them. The workspace also tells which application was in front when the popover opened.
    std::shared_ptr<Accessibility> accessibility{};
    std::shared_ptr<Workspace> workspace{};
    std::shared_ptr<WindowList> windowList{};
    std::shared_ptr<EventTap> eventTap{};
    std::shared_ptr<KeyPoster> keyPoster{};
    std::shared_ptr<HotKeys> hotKeys{};
    std::shared_ptr<EventMonitors> eventMonitors{};
    std::shared_ptr<Pasteboard> pasteboard{};
    // The login item and whether this binary may be one; unset: the session's own (the XDG autostart entry,
    // allowed for an installed binary).
    std::shared_ptr<LoginItemService> loginItem{};
    std::optional<bool> loginItemAllowed{};
    // Whether the user is composing through an input method; null: never.
    std::shared_ptr<InputMethodWatcher> inputMethods{};
    // The browser engine's parts, asked for when a page is first needed; unset: none (no web path, no sign-in
    // window).
    BrowserPartsSource browser{};
};

} // namespace wexora
