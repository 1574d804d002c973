// The real application as a desktop citizen on a small screen (1366 × 768) under a top panel: its tray menu
// (a StatusNotifierItem menu read and clicked over the bus the way a panel does) opens every window, the desktop's
// colour scheme from a settings portal of the test's own turns the open windows dark, its frames stay inside the
// work area, and with an embedding tray (trayer) "隐藏" followed by a second launch brings the main window back.
// Only X11, the bus and screen grabs are used to watch it.

#include "ClientProcess.h"
#include "app/StatusNotifierWatcher.h"
#include "platform/gui/X11Connection.h"
#include "support/RunTask.h"
#include "support/TempDir.h"

#include <QtCore/QAtomicInt>
#include <QtCore/QDir>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QThread>
#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusContext>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusObjectPath>
#include <QtDBus/QDBusVariant>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QScreen>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

namespace wexora {

// org.freedesktop.portal.Settings answering the colour scheme the test sets (0 = no preference, 1 = dark).
class ShellDesktopPortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    QAtomicInt scheme{0};
    QAtomicInt reads{0};

public slots:
    QDBusVariant ReadOne(const QString& nameSpace, const QString& key) { return answer(nameSpace, key, false); }
    QDBusVariant Read(const QString& nameSpace, const QString& key) { return answer(nameSpace, key, true); }

private:
    QDBusVariant answer(const QString& nameSpace, const QString& key, bool wrapped)
    {
        if (nameSpace != QLatin1String("org.freedesktop.appearance") || key != QLatin1String("color-scheme")) {
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("no such key"));
            return {};
        }
        reads.fetchAndAddRelaxed(1);
        QDBusVariant value(QVariant::fromValue(uint(scheme.loadRelaxed())));
        return wrapped ? QDBusVariant(QVariant::fromValue(value)) : value;
    }
};

namespace {

using namespace std::chrono_literals;

const QString kShellPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");

struct ShellMenuItem {
    int id = 0;
    QVariantMap properties;
    QList<ShellMenuItem> children;
};

ShellMenuItem shellReadMenuItem(const QDBusArgument& argument)
{
    ShellMenuItem item;
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        item.children.append(shellReadMenuItem(child.variant().value<QDBusArgument>()));
    }
    argument.endArray();
    argument.endStructure();
    return item;
}

std::optional<QByteArray> shellProperty(X11Connection& x, xcb_window_t window, const char* name, xcb_atom_t type,
                                        uint32_t length = 64)
{
    xcb_connection_t* c = x.connection();
    auto* reply = xcb_get_property_reply(c, xcb_get_property(c, 0, window, x.atom(name), type, 0, length), nullptr);
    if (!reply)
        return std::nullopt;
    std::optional<QByteArray> value;
    if (reply->type != XCB_NONE)
        value =
            QByteArray(static_cast<const char*>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
    std::free(reply);
    return value;
}

QList<uint32_t> shellCardinals(const QByteArray& bytes)
{
    QList<uint32_t> values;
    for (qsizetype at = 0; at + 4 <= bytes.size(); at += 4)
        values.append(*reinterpret_cast<const uint32_t*>(bytes.constData() + at));
    return values;
}

QRect shellWorkArea(X11Connection& x)
{
    const auto bytes = shellProperty(x, x.root(), "_NET_WORKAREA", XCB_ATOM_CARDINAL);
    const QList<uint32_t> values = bytes ? shellCardinals(*bytes) : QList<uint32_t>{};
    if (values.size() < 4)
        return {};
    return QRect(int(values[0]), int(values[1]), int(values[2]), int(values[3]));
}

// The whole frame of a managed client: its own area plus the window manager's extents around it.
std::optional<QRect> shellOuterFrame(X11Connection& x, xcb_window_t window)
{
    const auto client = x.clientFrame(window);
    const auto bytes = shellProperty(x, window, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL);
    const QList<uint32_t> extents = bytes ? shellCardinals(*bytes) : QList<uint32_t>{};
    if (!client || extents.size() != 4)
        return std::nullopt;
    // left, right, top, bottom
    return client->adjusted(-int(extents[0]), -int(extents[2]), int(extents[1]), int(extents[3]));
}

QString shellTitle(X11Connection& x, xcb_window_t window)
{
    const auto bytes = shellProperty(x, window, "_NET_WM_NAME", x.atom("UTF8_STRING"));
    return bytes ? QString::fromUtf8(*bytes) : QString();
}

// Viewable windows of the process anywhere in the tree (an embedded tray icon lives inside the tray's window).
void shellWindowsOf(X11Connection& x, xcb_window_t parent, qint64 pid, int depth, QList<xcb_window_t>& found)
{
    xcb_connection_t* c = x.connection();
    auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, parent), nullptr);
    if (!tree)
        return;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        if (x.processId(children[i]) == pid && x.isViewable(children[i]))
            found.append(children[i]);
        if (depth > 0)
            shellWindowsOf(x, children[i], pid, depth - 1, found);
    }
    std::free(tree);
}

double shellMeanLightness(const QImage& image, const QRect& rect)
{
    const QRect inside = rect.intersected(image.rect()).adjusted(8, 8, -8, -8);
    if (inside.isEmpty())
        return -1;
    double sum = 0;
    int count = 0;
    for (int y = inside.top(); y <= inside.bottom(); y += 4) {
        for (int x = inside.left(); x <= inside.right(); x += 4) {
            sum += qGray(image.pixel(x, y));
            ++count;
        }
    }
    return sum / count;
}

QImage shellGrab(const QString& name)
{
    const QImage image = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    QDir().mkpath(QStringLiteral(WEXORA_DESKTOP_GRAB_DIR));
    image.save(QStringLiteral(WEXORA_DESKTOP_GRAB_DIR "/shell-") + name + QStringLiteral(".png"));
    return image;
}

class ShellDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!testing::hasDesktop())
            GTEST_SKIP() << "needs the desktop run-in-desktop provides";
        if (QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty())
            GTEST_SKIP() << "Debian's trayer is not installed";
        m_x = X11Connection::open();
        ASSERT_NE(m_x, nullptr);
    }

    void TearDown() override
    {
        for (auto* process : {m_app.get(), m_tray.get()}) {
            if (!process || process->state() == QProcess::NotRunning)
                continue;
            process->terminate();
            if (!process->waitForFinished(10000)) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
        // Gone before the next case, so that one sees the desktop it starts.
        if (m_tray)
            (void)waitUntil([&] { return shellWorkArea(*m_x).top() == 0; }, 10s);
        if (m_serviceBus) {
            m_serviceBus->unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
            m_serviceBus->unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
            m_serviceBus.reset();
            QDBusConnection::disconnectFromBus(QStringLiteral("shellDesktopServices"));
        }
        m_servicesThread.quit();
        m_servicesThread.wait();
        delete m_watcher;
        delete m_portal;
    }

    // A panel along the top edge that reserves its strip of the screen and, while no StatusNotifierItem host
    // is registered, is the tray the application embeds its icon in.
    void startTopPanel()
    {
        m_tray = std::make_unique<QProcess>();
        m_tray->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_tray->start(QStringLiteral("trayer"),
                      {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--SetDockType"),
                       QStringLiteral("true"), QStringLiteral("--SetPartialStrut"), QStringLiteral("true"),
                       QStringLiteral("--widthtype"), QStringLiteral("percent"), QStringLiteral("--width"),
                       QStringLiteral("100"), QStringLiteral("--height"), QStringLiteral("28"),
                       QStringLiteral("--transparent"), QStringLiteral("false")});
        ASSERT_TRUE(m_tray->waitForStarted(10000));
        ASSERT_TRUE(waitUntil([&] { return shellWorkArea(*m_x).top() >= 28; }, 20s))
            << "the panel never reserved its strip";
    }

    // The desktop's tray host and settings portal, ours, answering from a thread of their own.
    void startServices()
    {
        m_servicesThread.start();
        m_watcher = new StatusNotifierWatcher;
        m_watcher->moveToThread(&m_servicesThread);
        m_portal = new ShellDesktopPortal;
        m_portal->moveToThread(&m_servicesThread);
        m_serviceBus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("shellDesktopServices")));
        ASSERT_TRUE(
            m_serviceBus->registerObject(QStringLiteral("/StatusNotifierWatcher"), m_watcher,
                                         QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties));
        ASSERT_TRUE(m_serviceBus->registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));
        ASSERT_TRUE(m_serviceBus->registerObject(kShellPortalPath, m_portal, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(m_serviceBus->registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    }

    void setDesktopScheme(uint scheme)
    {
        m_portal->scheme.storeRelaxed(int(scheme));
        auto signal = QDBusMessage::createSignal(kShellPortalPath, QStringLiteral("org.freedesktop.portal.Settings"),
                                                 QStringLiteral("SettingChanged"));
        signal << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
               << QVariant::fromValue(QDBusVariant(QVariant::fromValue(scheme)));
        ASSERT_TRUE(m_serviceBus->send(signal));
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), m_home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_STATE_HOME"), m_home.filePath(QStringLiteral("state")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral("cache")));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        return environment;
    }

    void launch()
    {
        m_app = std::make_unique<QProcess>();
        m_app->setProcessEnvironment(environment());
        m_app->setProcessChannelMode(QProcess::ForwardedChannels);
        m_app->start(QStringLiteral(WEXORA_APP_BINARY), {});
        ASSERT_TRUE(m_app->waitForStarted(10000));
    }

    // A managed, viewable window of the application with the title.
    std::optional<xcb_window_t> window(const QString& title)
    {
        for (const xcb_window_t window : m_x->clientList().value_or(QList<xcb_window_t>{})) {
            if (m_x->processId(window) == m_app->processId() && m_x->isViewable(window) &&
                shellTitle(*m_x, window) == title)
                return window;
        }
        return std::nullopt;
    }

    // The tray menu's items by label, as a StatusNotifierItem host reads them.
    QMap<QString, ShellMenuItem> trayMenu(QString& service, QString& menuPath)
    {
        QMap<QString, ShellMenuItem> items;
        if (m_watcher->registeredItems().isEmpty())
            return items;
        service = m_watcher->registeredItems().first();
        QString path = QStringLiteral("/StatusNotifierItem");
        if (service.contains(QLatin1Char('/'))) {
            path = service.mid(service.indexOf(QLatin1Char('/')));
            service = service.left(service.indexOf(QLatin1Char('/')));
        }
        auto get = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                  QStringLiteral("Get"));
        get << QStringLiteral("org.kde.StatusNotifierItem") << QStringLiteral("Menu");
        const QDBusMessage menu = QDBusConnection::sessionBus().call(get, QDBus::Block, 10000);
        if (menu.type() != QDBusMessage::ReplyMessage || menu.arguments().isEmpty())
            return items;
        menuPath = menu.arguments().first().value<QDBusVariant>().variant().value<QDBusObjectPath>().path();
        auto layout = QDBusMessage::createMethodCall(service, menuPath, QStringLiteral("com.canonical.dbusmenu"),
                                                     QStringLiteral("GetLayout"));
        layout << 0 << -1 << QStringList{};
        const QDBusMessage reply = QDBusConnection::sessionBus().call(layout, QDBus::Block, 10000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2)
            return items;
        const ShellMenuItem root = shellReadMenuItem(reply.arguments().at(1).value<QDBusArgument>());
        for (const ShellMenuItem& item : root.children) {
            const QString label = item.properties.value(QStringLiteral("label")).toString();
            if (!label.isEmpty())
                items.insert(label, item);
        }
        return items;
    }

    void clickTrayItem(const QString& label)
    {
        QString service;
        QString menuPath;
        QMap<QString, ShellMenuItem> items;
        ASSERT_TRUE(waitUntil([&] { return (items = trayMenu(service, menuPath)).contains(label); }, 20s))
            << "no tray item " << label.toStdString();
        auto event = QDBusMessage::createMethodCall(service, menuPath, QStringLiteral("com.canonical.dbusmenu"),
                                                    QStringLiteral("Event"));
        event << items.value(label).id << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(0)) << uint(0);
        QDBusConnection::sessionBus().call(event, QDBus::Block, 10000);
    }

    void expectInsideWorkArea(xcb_window_t window, const QString& what)
    {
        const QRect work = shellWorkArea(*m_x);
        std::optional<QRect> frame;
        EXPECT_TRUE(waitUntil(
            [&] {
                frame = shellOuterFrame(*m_x, window);
                return frame && work.contains(*frame);
            },
            20s))
            << what.toStdString() << ": frame " << (frame ? frame->x() : -1) << "," << (frame ? frame->y() : -1) << " "
            << (frame ? frame->width() : -1) << "x" << (frame ? frame->height() : -1) << " outside the work area "
            << work.x() << "," << work.y() << " " << work.width() << "x" << work.height();
    }

    TempDir m_home;
    std::shared_ptr<X11Connection> m_x;
    QThread m_servicesThread;
    StatusNotifierWatcher* m_watcher = nullptr;
    ShellDesktopPortal* m_portal = nullptr;
    std::unique_ptr<QDBusConnection> m_serviceBus;
    std::unique_ptr<QProcess> m_tray;
    std::unique_ptr<QProcess> m_app;
};

TEST_F(ShellDesktop, TheTrayMenuOpensEveryWindowInsideTheWorkAreaAndTheDesktopsDarkSchemeReachesThem)
{
    startTopPanel();
    startServices();
    launch();
    const QString mainTitle = QStringLiteral("Wexora");
    ASSERT_TRUE(waitUntil([&] { return window(mainTitle).has_value(); }, 60s)) << "the main window never appeared";
    EXPECT_GT(m_portal->reads.loadRelaxed(), 0) << "the desktop's scheme was never asked for";
    expectInsideWorkArea(*window(mainTitle), mainTitle);

    // The tray's menu, as the panel reads it: every window, the pet's way back only while it is switched off.
    QString service;
    QString menuPath;
    QMap<QString, ShellMenuItem> items;
    ASSERT_TRUE(waitUntil([&] { return (items = trayMenu(service, menuPath)).size() >= 5; }, 30s)) << "no tray menu";
    for (const QString& label : {QStringLiteral("打开Wexora"), QStringLiteral("设置…"), QStringLiteral("今日报告"),
                                 QStringLiteral("防护会话"), QStringLiteral("退出")})
        EXPECT_TRUE(items.contains(label)) << label.toStdString();
    ASSERT_TRUE(items.contains(QStringLiteral("显示浮动桌宠")));
    EXPECT_FALSE(items.value(QStringLiteral("显示浮动桌宠")).properties.value(QStringLiteral("visible"), true).toBool())
        << "the floating pet is switched on in a new home";

    const std::pair<QString, QString> opened[] = {
        {QStringLiteral("设置…"), QStringLiteral("Wexora · 设置")},
        {QStringLiteral("今日报告"), QStringLiteral("Wexora · 今日报告")},
        {QStringLiteral("防护会话"), QStringLiteral("Wexora · 防护会话")},
    };
    for (const auto& [label, title] : opened) {
        clickTrayItem(label);
        ASSERT_TRUE(waitUntil([&] { return window(title).has_value(); }, 30s)) << title.toStdString() << " not opened";
        expectInsideWorkArea(*window(title), title);
    }

    // "跟随系统" follows the desktop: the portal's change alone turns the main and settings windows dark.
    clickTrayItem(QStringLiteral("打开Wexora"));
    testing::settle(600);
    const QRect mainFrame = *m_x->clientFrame(*window(mainTitle));
    const double lightMain = shellMeanLightness(shellGrab(QStringLiteral("light-main")), mainFrame);
    EXPECT_GT(lightMain, 170) << "the main window is not light before the desktop turns dark";
    setDesktopScheme(1);
    EXPECT_TRUE(waitUntil(
        [&] { return shellMeanLightness(QGuiApplication::primaryScreen()->grabWindow(0).toImage(), mainFrame) < 80; },
        20s))
        << "the main window stayed light on a dark desktop";
    shellGrab(QStringLiteral("dark-main"));
    // The menu bar's first menu, opened with the pointer as a user does, is dark too (its popup was made
    // while the desktop was light). It is open once the area under the menu bar has changed.
    const QRect menuArea(mainFrame.x() + 4, mainFrame.y() + 24, 130, 140);
    const QImage underMenu = QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(menuArea);
    ASSERT_TRUE(testing::xdotool({QStringLiteral("mousemove"), QString::number(mainFrame.x() + 20),
                                  QString::number(mainFrame.y() + 9), QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(waitUntil(
        [&] { return QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(menuArea) != underMenu; }, 20s))
        << "the menu did not open";
    EXPECT_TRUE(waitUntil(
        [&] { return shellMeanLightness(QGuiApplication::primaryScreen()->grabWindow(0).toImage(), menuArea) < 80; },
        10s))
        << "the menu bar's menu stayed light on a dark desktop";
    shellGrab(QStringLiteral("dark-menu"));
    ASSERT_TRUE(testing::xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    clickTrayItem(QStringLiteral("设置…"));
    const xcb_window_t settings = *window(QStringLiteral("Wexora · 设置"));
    EXPECT_TRUE(waitUntil(
        [&] {
            const auto frame = m_x->clientFrame(settings);
            return frame && m_x->activeWindow() == settings &&
                   shellMeanLightness(QGuiApplication::primaryScreen()->grabWindow(0).toImage(), *frame) < 80;
        },
        20s))
        << "the settings window stayed light on a dark desktop";
    shellGrab(QStringLiteral("dark-settings"));
}

TEST_F(ShellDesktop, HidingKeepsTheEmbeddedTrayIconAndASecondLaunchBringsTheMainWindowBack)
{
    startTopPanel(); // the embedding tray: no StatusNotifierItem host is registered here
    launch();
    const QString mainTitle = QStringLiteral("Wexora");
    ASSERT_TRUE(waitUntil([&] { return window(mainTitle).has_value(); }, 60s)) << "the main window never appeared";
    const xcb_window_t main = *window(mainTitle);
    expectInsideWorkArea(main, mainTitle);
    // The icon is embedded: a small window of the application inside the tray.
    const auto trayIcons = [&] {
        QList<xcb_window_t> all;
        shellWindowsOf(*m_x, m_x->root(), m_app->processId(), 4, all);
        QList<xcb_window_t> icons;
        for (const xcb_window_t window : all) {
            const auto frame = m_x->clientFrame(window);
            if (frame && frame->width() <= 64 && frame->height() <= 64 && frame->top() < 28)
                icons.append(window);
        }
        return icons;
    };
    ASSERT_TRUE(waitUntil([&] { return !trayIcons().isEmpty(); }, 30s)) << "no icon in the tray";

    m_x->requestActivation(main);
    ASSERT_TRUE(waitUntil([&] { return m_x->activeWindow() == main; }, 10s));
    ASSERT_TRUE(testing::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+h")}));
    ASSERT_TRUE(waitUntil([&] { return !m_x->isViewable(main); }, 20s)) << "Ctrl+H did not hide the main window";
    testing::settle(500);
    EXPECT_FALSE(trayIcons().isEmpty()) << "hiding took the tray icon away";

    QProcess second;
    second.setProcessEnvironment(environment());
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    second.start(QStringLiteral(WEXORA_APP_BINARY), {});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(waitUntil([&] { return m_x->isViewable(main); }, 20s)) << "the second launch left the window hidden";
    expectInsideWorkArea(main, mainTitle);
    shellGrab(QStringLiteral("reopened"));
}

} // namespace
} // namespace wexora

#include "ShellDesktopTest.moc"
