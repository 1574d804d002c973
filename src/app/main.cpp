#include "app/AppDelegate.h"
#include "app/AppLanguage.h"
#include "app/BrowserParts.h"
#include "app/LegacyDefaults.h"
#include "backend/AppVersion.h"
#include "design/DesignFont.h"
#include "platform/AppInfo.h"
#include "platform/AppPaths.h"
#include "platform/AtSpiAccessibility.h"
#include "platform/Clock.h"
#include "platform/DBusInputMethodWatcher.h"
#include "platform/DBusUserNotifications.h"
#include "platform/FeedUpdater.h"
#include "platform/FilePreferences.h"
#include "platform/PortalAppearance.h"
#include "platform/SecretServiceKeychain.h"
#include "platform/SingleInstance.h"
#include "platform/SystemLog.h"
#include "platform/UnavailableDesktop.h"
#include "platform/gui/ClipboardPasteboard.h"
#include "platform/gui/X11Connection.h"
#include "platform/gui/X11EventMonitors.h"
#include "platform/gui/X11HotKeys.h"
#include "platform/gui/X11KeyPoster.h"
#include "platform/gui/X11ReturnHold.h"
#include "platform/gui/X11WindowList.h"
#include "platform/gui/X11Workspace.h"
#include "stores/EventLogger.h"

#include <QApplication>
#include <QDBusConnection>
#include <QFontDatabase>
#include <QNetworkAccessManager>
#include <QSocketNotifier>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <csignal>
#include <cstdio>
#include <memory>
#include <thread>

#include <sys/socket.h>
#include <unistd.h>

using namespace wexora;

namespace {

// The desktop's layers for the chat clients: AT-SPI and X11 where this is an X11 session we can reach;
// elsewhere (Wayland, no display) ones that decline everything, so nothing is trusted and nothing watched.
// AT-SPI itself would answer on Wayland, but without coordinates the native readers place nothing right.
struct DesktopLayers {
    DesktopLayers()
    {
        std::shared_ptr<X11Connection> x = X11Connection::open();
        if (x) {
            accessibility = AtSpiAccessibility::create();
            workspace = std::make_shared<X11Workspace>();
            windowList = std::make_shared<X11WindowList>(x);
            auto hold = std::make_shared<X11ReturnHold>(std::chrono::milliseconds(1000), &EventLogger::shared());
            eventTap = hold;
            keyPoster = std::make_shared<X11KeyPoster>(x, hold);
            hotKeys = std::make_shared<X11HotKeys>();
            eventMonitors = std::make_shared<X11EventMonitors>();
            inputMethods = std::make_shared<DBusInputMethodWatcher>(
                DBusInputMethodWatcher::Options{.log = &EventLogger::shared()});
        } else {
            accessibility = std::make_shared<UnavailableAccessibility>();
            workspace = std::make_shared<UnavailableWorkspace>();
            windowList = std::make_shared<UnavailableWindowList>();
            eventTap = std::make_shared<UnavailableEventTap>();
            keyPoster = std::make_shared<UnavailableKeyPoster>();
            hotKeys = std::make_shared<UnavailableHotKeys>();
            eventMonitors = std::make_shared<UnavailableEventMonitors>();
        }
        // The clipboard is Qt's on every session.
        pasteboard = std::make_shared<ClipboardPasteboard>();
    }

    std::shared_ptr<Accessibility> accessibility;
    std::shared_ptr<Workspace> workspace;
    std::shared_ptr<WindowList> windowList;
    std::shared_ptr<EventTap> eventTap;
    std::shared_ptr<KeyPoster> keyPoster;
    std::shared_ptr<HotKeys> hotKeys;
    std::shared_ptr<EventMonitors> eventMonitors;
    std::shared_ptr<Pasteboard> pasteboard;
    std::shared_ptr<InputMethodWatcher> inputMethods; // none where nothing is held
};

// A session that ends sends SIGTERM: the application then quits through its event loop, so everything it owns
// is torn down in order and the preferences still on their way to disk are written. The handler only writes a
// byte to a socket the loop watches.
int gTerminationSocket[2] = {-1, -1};

void onTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(gTerminationSocket[0], &byte, 1);
}

void quitOnTerminationSignals(QApplication& app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gTerminationSocket) != 0)
        return;
    auto* notifier = new QSocketNotifier(gTerminationSocket[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [notifier] {
        notifier->setEnabled(false);
        QApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
}

// Everything the running application is made of, in the order it is built: the preferences are migrated and
// the language set before any service reads them.
struct Application {
    Application(const AppInfo& info, const QString& identifier, SystemLog& systemLog,
                std::shared_ptr<FilePreferences::Preread> preread)
        // Changes reach the file on a writer thread, so a save never waits on the disk; flushed when this ends.
        : standard(paths.preferences(), identifier, identifier, &systemLog, nullptr, FilePreferences::Writes::deferred,
                   FilePreferences::kMaxFileBytes, std::move(preread))
    {
        // The desktop's scheme ("跟随系统") and motion setting, read now and followed from here on.
        appearance.start();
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
                                                               .appearance = appearance,
                                                               .accessibility = desktop.accessibility,
                                                               .workspace = desktop.workspace,
                                                               .windowList = desktop.windowList,
                                                               .eventTap = desktop.eventTap,
                                                               .keyPoster = desktop.keyPoster,
                                                               .hotKeys = desktop.hotKeys,
                                                               .eventMonitors = desktop.eventMonitors,
                                                               .pasteboard = desktop.pasteboard,
                                                               .inputMethods = desktop.inputMethods,
                                                               .browser = browserModuleBesideExecutable()});
    }

    XdgAppPaths paths;
    FilePreferences standard;
    SecretServiceKeychain keychain;
    PortalAppearance appearance;
    QNetworkAccessManager network;
    DesktopLayers desktop;
    std::unique_ptr<DBusUserNotifications> notifications;
    std::unique_ptr<FeedUpdater> updater;
    std::unique_ptr<AppDelegate> delegate;
};

// A second launch asks the running application to reopen and leaves before touching any preference.
QCoro::Task<void> launch(SingleInstance& instance, std::unique_ptr<Application>& application, const AppInfo& info,
                         QString identifier, SystemLog& systemLog, std::shared_ptr<FilePreferences::Preread> preread)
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
    application = std::make_unique<Application>(info, identifier, systemLog, std::move(preread));
    QObject::connect(&instance, &SingleInstance::reopenRequested, application->delegate.get(),
                     &AppDelegate::handleReopen);
    application->delegate->applicationDidFinishLaunching();
}

} // namespace

int main(int argc, char* argv[])
{
    // Only the login window and the Feishu web path ever show a page: the browser engine is a module loaded
    // when one first does, so a plain launch neither loads its library nor creates the GL context the engine
    // would have Qt make as the application object is made (Mesa's software rasteriser: some 50 MB and a third
    // of the start). X11 gets no GL and the engine draws its pages in software; either choice the user made
    // stays. The engine, loaded later, still needs the contexts shared, which only this point can ask for.
    // The preferences file is read and decoded on a thread of its own while the application object is made and
    // the instance claimed (a large one takes a few hundred milliseconds); the preferences take the result at
    // their first read. Reading only, so a second launch that leaves at once changes nothing.
    const AppInfo& info = BundledAppInfo::shared();
    const QString identifier = info.bundleIdentifier().value_or(QStringLiteral("app.wexora.Wexora"));
    auto preread = std::make_shared<FilePreferences::Preread>(XdgAppPaths().preferences(), identifier);
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");
    if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // Qt's list of the installed fonts (fontconfig's configuration, caches and font list: about a seventh of
    // the start's work) is made on a second core while this thread claims the instance and builds the layers;
    // the first text measured waits for it only if it is not done yet.
    std::thread fontList([] { QFontDatabase::families(); });
    applyDesignFontToApplication();
    quitOnTerminationSignals(app);
    QApplication::setApplicationName(QStringLiteral("Wexora"));
    QApplication::setDesktopFileName(identifier);
    SystemLog& systemLog = QtSystemLog::shared();

    SingleInstance instance(SingleInstance::defaultSocketPath(identifier), &systemLog);
    std::unique_ptr<Application> application;
    // The claim waits for the running instance's answer in the application's own event loop.
    QTimer::singleShot(0, &app,
                       [&] { launch(instance, application, info, identifier, systemLog, std::move(preread)); });
    const int code = QApplication::exec();
    fontList.join();
    return code;
}
