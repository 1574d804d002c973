#pragma once

#include "app/ProductLayers.h"
#include "doubles/ManualClock.h"
#include "doubles/MemoryPasteboard.h"
#include "doubles/MemoryPreferences.h"
#include "doubles/RecordedUpdater.h"
#include "doubles/RecordedUserNotifications.h"
#include "doubles/SimulatedAccessibility.h"
#include "doubles/SimulatedEventMonitors.h"
#include "doubles/SimulatedEventTap.h"
#include "doubles/SimulatedHotKeys.h"
#include "doubles/SimulatedKeyPoster.h"
#include "doubles/SimulatedWindowList.h"
#include "doubles/SimulatedWorkspace.h"
#include "platform/AppInfo.h"
#include "platform/AppPaths.h"
#include "platform/Appearance.h"
#include "platform/Clock.h"
#include "support/TempDir.h"

#include <QVariantMap>

namespace wexora {

// The platform layers of the composition root, simulated for the app's tests: preferences in memory, a
// temporary folder as every path, a manual clock, a recorded notification centre and updater, a scripted
// desktop appearance and a simulated desktop (accessibility, workspace, window list, event tap, keys, hot
// keys, mouse monitors, pasteboard), and the browser engine's parts linked into the test. The options cover where the fixtures differ.
struct SimulatedProductLayers {
    struct Options {
        QVariantMap info{{AppInfo::kBundleIdentifier, QStringLiteral("app.wexora.Wexora")},
                         {AppInfo::kShortVersion, QStringLiteral("0.1.0")}};
        bool automaticUpdates = true;
        ColorScheme scheme = ColorScheme::light;
    };

    SimulatedProductLayers();
    explicit SimulatedProductLayers(Options options);
    SimulatedProductLayers(const SimulatedProductLayers&) = delete;
    SimulatedProductLayers& operator=(const SimulatedProductLayers&) = delete;

    // The root's layers over these; the optional ones (keychain, log, network, hardware, tray mark, app in
    // front) are left to the root's own.
    ProductLayers layers();

    StaticAppInfo info;
    MemoryPreferences preferences{QStringLiteral("app.wexora.Wexora"), QStringLiteral("app.wexora.Wexora")};
    TempDir dir;
    FixedAppPaths paths{dir.path()};
    ManualClock clock;
    RecordedUserNotifications centre;
    ScriptedAppearance appearance;
    RecordedUpdater updater;
    std::shared_ptr<SimulatedAccessibility> accessibility = SimulatedAccessibility::create();
    std::shared_ptr<SimulatedWorkspace> workspace = std::make_shared<SimulatedWorkspace>();
    std::shared_ptr<SimulatedWindowList> windowList = std::make_shared<SimulatedWindowList>();
    std::shared_ptr<SimulatedEventTap> eventTap = std::make_shared<SimulatedEventTap>();
    std::shared_ptr<MemoryPasteboard> pasteboard = std::make_shared<MemoryPasteboard>();
    std::shared_ptr<SimulatedKeyPoster> keyPoster = std::make_shared<SimulatedKeyPoster>(accessibility, pasteboard);
    std::shared_ptr<SimulatedHotKeys> hotKeys = std::make_shared<SimulatedHotKeys>();
    std::shared_ptr<SimulatedEventMonitors> eventMonitors = std::make_shared<SimulatedEventMonitors>();
    // The browser engine's parts linked in; how often the root asked for them.
    int browserRequests = 0;
};

} // namespace wexora
