#include "app/AppDelegate.h"
#include "app/AppLanguage.h"
#include "app/LegacyDefaults.h"
#include "backend/AppVersion.h"
#include "platform/AppInfo.h"
#include "platform/AppPaths.h"
#include "platform/Clock.h"
#include "platform/DBusUserNotifications.h"
#include "platform/FeedUpdater.h"
#include "platform/FilePreferences.h"
#include "platform/PortalAppearance.h"
#include "platform/SecretServiceKeychain.h"
#include "platform/SingleInstance.h"
#include "platform/SystemLog.h"
#include "stores/EventLogger.h"

#include <QApplication>
#include <QDBusConnection>
#include <QNetworkAccessManager>

#include <cstdio>

using namespace wexora;

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Wexora"));
    const AppInfo& info = BundledAppInfo::shared();
    const QString identifier = info.bundleIdentifier().value_or(QStringLiteral("app.wexora.Wexora"));
    QApplication::setDesktopFileName(identifier);
    SystemLog& systemLog = QtSystemLog::shared();

    // A second launch asks the running application to reopen and leaves before touching any preference.
    SingleInstance instance(SingleInstance::defaultSocketPath(identifier), &systemLog);
    switch (instance.claim()) {
    case SingleInstance::Role::secondary:
        return 0;
    case SingleInstance::Role::unresponsive:
        std::fputs("Wexora is already running but does not answer.\n", stderr);
        return 1;
    case SingleInstance::Role::primary:
    case SingleInstance::Role::alone:
        break;
    }

    XdgAppPaths paths;
    FilePreferences standard(paths.preferences(), identifier, identifier, &systemLog);
    migrateLegacyDefaults(standard, info.bundleIdentifier());
    setPreferredLanguages(standard);
    applyPreferredLanguage(standard);

    SecretServiceKeychain keychain;
    DBusUserNotifications notifications(QDBusConnection::sessionBus(), QStringLiteral("Wexora"), &systemLog);
    PortalAppearance appearance;
    QNetworkAccessManager network;
    FeedUpdater updater(standard, network, QUrl(info.value(AppInfo::kUpdateFeedUrl).toString()),
                        currentAppVersion(info), isOlderVersion, &systemLog);

    AppDelegate delegate(ProductLayers{.standard = standard,
                                       .info = info,
                                       .paths = paths,
                                       .clock = SystemClock::shared(),
                                       .keychain = &keychain,
                                       .log = &EventLogger::shared(),
                                       .notifications = notifications,
                                       .updater = updater,
                                       .appearance = appearance});
    QObject::connect(&instance, &SingleInstance::reopenRequested, &delegate, &AppDelegate::handleReopen);
    delegate.applicationDidFinishLaunching();
    return QApplication::exec();
}
