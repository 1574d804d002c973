#pragma once

#include "app/ProductLayers.h"
#include "doubles/ManualClock.h"
#include "doubles/MemoryPreferences.h"
#include "doubles/RecordedUpdater.h"
#include "doubles/RecordedUserNotifications.h"
#include "platform/AppInfo.h"
#include "platform/AppPaths.h"
#include "platform/Appearance.h"
#include "platform/Clock.h"
#include "support/TempDir.h"

#include <QVariantMap>

namespace wexora {

// The platform layers of the composition root, simulated for the app's tests: preferences in memory, a
// temporary folder as every path, a manual clock, a recorded notification centre and updater and a scripted
// desktop appearance. The options cover where the fixtures differ.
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
};

} // namespace wexora
