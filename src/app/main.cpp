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
#include <QTimer>

#include <QCoro/QCoroTask>

#include <cstdio>
#include <memory>

using namespace wexora;

namespace {

// Everything the running application is made of, in the order it is built: the preferences are migrated and
// the language set before any service reads them.
struct Application {
    Application(const AppInfo& info, const QString& identifier, SystemLog& systemLog)
        : standard(paths.preferences(), identifier, identifier, &systemLog)
    {
        migrateLegacyDefaults(standard, info.bundleIdentifier());
        setPreferredLanguages(standard);
        applyPreferredLanguage(standard);
        notifications = std::make_unique<DBusUserNotifications>(QDBusConnection::sessionBus(), QStringLiteral("Wexora"),
                                                                &systemLog);
        updater = std::make_unique<FeedUpdater>(standard, network, QUrl(info.value(AppInfo::kUpdateFeedUrl).toString()),
                                                currentAppVersion(info), isOlderVersion, &systemLog);
        delegate = std::make_unique<AppDelegate>(ProductLayers{.standard = standard,
                                                               .info = info,
                                                               .paths = paths,
                                                               .clock = SystemClock::shared(),
                                                               .keychain = &keychain,
                                                               .log = &EventLogger::shared(),
                                                               .notifications = *notifications,
                                                               .updater = *updater,
                                                               .appearance = appearance});
    }

    XdgAppPaths paths;
    FilePreferences standard;
    SecretServiceKeychain keychain;
    PortalAppearance appearance;
    QNetworkAccessManager network;
    std::unique_ptr<DBusUserNotifications> notifications;
    std::unique_ptr<FeedUpdater> updater;
    std::unique_ptr<AppDelegate> delegate;
};

// A second launch asks the running application to reopen and leaves before touching any preference.
QCoro::Task<void> launch(SingleInstance& instance, std::unique_ptr<Application>& application, const AppInfo& info,
                         QString identifier, SystemLog& systemLog)
{
    auto claiming = instance.claim();
    const SingleInstance::Role role = co_await claiming;
    switch (role) {
    case SingleInstance::Role::secondary:
        QCoreApplication::exit(0);
        co_return;
    case SingleInstance::Role::unresponsive:
        std::fputs("Wexora is already running but does not answer.\n", stderr);
        QCoreApplication::exit(1);
        co_return;
    case SingleInstance::Role::primary:
    case SingleInstance::Role::alone:
        break;
    }
    application = std::make_unique<Application>(info, identifier, systemLog);
    QObject::connect(&instance, &SingleInstance::reopenRequested, application->delegate.get(),
                     &AppDelegate::handleReopen);
    application->delegate->applicationDidFinishLaunching();
}

} // namespace

int main(int argc, char* argv[])
{
    // The login window's browser engine shares its GL contexts with the application's, which Qt can only set up
    // before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Wexora"));
    const AppInfo& info = BundledAppInfo::shared();
    const QString identifier = info.bundleIdentifier().value_or(QStringLiteral("app.wexora.Wexora"));
    QApplication::setDesktopFileName(identifier);
    SystemLog& systemLog = QtSystemLog::shared();

    SingleInstance instance(SingleInstance::defaultSocketPath(identifier), &systemLog);
    std::unique_ptr<Application> application;
    // The claim waits for the running instance's answer in the application's own event loop.
    QTimer::singleShot(0, &app, [&] { launch(instance, application, info, identifier, systemLog); });
    return QApplication::exec();
}
