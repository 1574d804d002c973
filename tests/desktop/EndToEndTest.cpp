// The real application end to end, started as a user starts it (no switches), in a home of its own with the
// first-run guide done and one protected WeCom chat. Around it: the fixture chat client as WeCom, Chromium on the
// Feishu desktop page as Feishu, a tray host and a notification service of the test's own on the private bus,
// and the Feishu web fixture server its browser engine would reach. Nothing inside the process is poked: what
// it does is seen through X11, the bus, its files and the clients.

#include "ClientProcess.h"
#include "app/StatusNotifierWatcher.h"
#include "chatapps/AXHelpers.h"
#include "chatapps/FeishuDesktopPutBack.h"
#include "chatapps/FeishuDesktopQuickReply.h"
#include "chatapps/FeishuDesktopSelection.h"
#include "doubles/SimulatedWorkspace.h"
#include "platform/AXNames.h"
#include "platform/AppPaths.h"
#include "platform/AtSpiAccessibility.h"
#include "platform/FilePreferences.h"
#include "platform/NotificationPeerHost.h"
#include "platform/gui/ClipboardPasteboard.h"
#include "platform/gui/X11Connection.h"
#include "platform/gui/X11KeyPoster.h"
#include "platform/gui/X11WindowList.h"
#include "stores/ShieldStore.h"
#include "support/LoopbackHttpServer.h"
#include "support/RunTask.h"
#include "support/TempDir.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QThread>
#include <QtDBus/QDBusConnectionInterface>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QScreen>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

namespace wexora {
namespace {

using namespace std::chrono_literals;
namespace endToEndFeishu = wexora::FeishuDesktopQuickReply;

const QString kEndToEndIdentifier = QStringLiteral("app.wexora.Wexora");
const QString kEndToEndChat = QStringLiteral("李四");
const QString kEndToEndThorny = QStringLiteral("这是什么破方案？？明天下午3点前重新发我");
const QString kEndToEndDraft = QStringLiteral("你是不是傻？这点事都做不好，赶紧改！");

QImage endToEndGrab(const QString& name)
{
    const QImage image = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    QDir().mkpath(QStringLiteral(WEXORA_DESKTOP_GRAB_DIR));
    image.save(QStringLiteral(WEXORA_DESKTOP_GRAB_DIR "/end-to-end-") + name + QStringLiteral(".png"));
    return image;
}

// Pixels of `rect` that differ clearly between two grabs of the screen.
int endToEndChangedPixels(const QImage& before, const QImage& after, const QRect& rect)
{
    int changed = 0;
    const QRect inside = rect.intersected(before.rect()).intersected(after.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRgb a = before.pixel(x, y);
            const QRgb b = after.pixel(x, y);
            if (std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) > 24)
                ++changed;
        }
    }
    return changed;
}

bool endToEndNear(const QRect& a, const QRect& b, int tolerance = 2)
{
    return std::abs(a.left() - b.left()) <= tolerance && std::abs(a.top() - b.top()) <= tolerance &&
           std::abs(a.width() - b.width()) <= tolerance && std::abs(a.height() - b.height()) <= tolerance;
}

struct EndToEndWindow {
    xcb_window_t id = 0;
    QRect frame;
};

// The viewable windows of a process: top-level ones and the clients inside the window manager's frames.
QList<EndToEndWindow> endToEndWindowsOf(X11Connection& x, qint64 pid)
{
    QList<EndToEndWindow> found;
    const auto consider = [&](xcb_window_t window) {
        if (x.processId(window) != pid || !x.isViewable(window))
            return;
        if (const auto frame = x.clientFrame(window))
            found.append({window, *frame});
    };
    xcb_connection_t* c = x.connection();
    auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, x.root()), nullptr);
    if (!tree)
        return found;
    const xcb_window_t* top = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        consider(top[i]);
        auto* inner = xcb_query_tree_reply(c, xcb_query_tree(c, top[i]), nullptr);
        if (!inner)
            continue;
        const xcb_window_t* children = xcb_query_tree_children(inner);
        for (int j = 0; j < xcb_query_tree_children_length(inner); ++j)
            consider(children[j]);
        std::free(inner);
    }
    std::free(tree);
    return found;
}

// Asks a window to close, as a window manager's close button does.
void endToEndRequestClose(X11Connection& x, xcb_window_t window)
{
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = x.atom("WM_PROTOCOLS");
    event.data.data32[0] = x.atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(x.connection(), false, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    xcb_flush(x.connection());
}

// Whether another client holds Return on the window: our own try to grab it is refused (and undone at once
// when it is not).
bool endToEndReturnHeldElsewhere(X11Connection& x, xcb_window_t window)
{
    xcb_connection_t* c = x.connection();
    const xcb_keycode_t key = x.keycode(0xff0d); // XK_Return
    const auto cookie =
        xcb_grab_key_checked(c, 0, window, XCB_MOD_MASK_ANY, key, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    if (xcb_generic_error_t* error = xcb_request_check(c, cookie)) {
        std::free(error);
        return true;
    }
    xcb_ungrab_key(c, key, window, XCB_MOD_MASK_ANY);
    xcb_flush(c);
    return false;
}

// Where a text shows in a client, read from its accessibility tree (screen coordinates).
std::optional<QRectF> endToEndTextFrame(const AXElement& element, const QString& text, int depth = 0)
{
    if (axValueOrTitle(element) == text)
        return axFrame(element);
    if (depth > 12)
        return std::nullopt;
    for (const AXElement& child : axElementsAttribute(element, ax::attr::children)) {
        if (const auto frame = endToEndTextFrame(child, text, depth + 1))
            return frame;
    }
    return std::nullopt;
}

// Child processes of `pid` by their command names.
QStringList endToEndChildren(qint64 pid)
{
    QStringList names;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        QFile stat(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // "pid (comm) state ppid ...": the name may hold spaces, so the fields are read after its last ')'.
        const qsizetype close = text.lastIndexOf(')');
        const QList<QByteArray> fields = text.mid(close + 2).split(' ');
        if (fields.size() > 1 && fields[1].toLongLong() == pid)
            names.append(QString::fromUtf8(text.mid(text.indexOf('(') + 1, close - text.indexOf('(') - 1)));
    }
    return names;
}

class EndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const QString missing = testing::chromiumDesktopMissing(); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
        m_x = X11Connection::open();
        ASSERT_NE(m_x, nullptr);
        writeStoredState();

        // The desktop's tray host and notification service, ours.
        m_watcherThread.start();
        m_watcher = new StatusNotifierWatcher;
        m_watcher->moveToThread(&m_watcherThread);
        m_watcherBus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("endToEndWatcher")));
        ASSERT_TRUE(
            m_watcherBus->registerObject(QStringLiteral("/StatusNotifierWatcher"), m_watcher,
                                         QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties));
        ASSERT_TRUE(m_watcherBus->registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));
        m_notifications = std::make_unique<NotificationPeerHost>(QStringLiteral("endToEndNotifications"));
        ASSERT_TRUE(m_notifications->ownsName());

        // WeCom: the fixture client under WeCom's window class, its third bubble the one thorny message.
        m_wecom = std::make_unique<testing::ClientProcess>(
            QStringLiteral(WEXORA_FIXTURE_CHAT_CLIENT), QStringList{},
            QStringList{QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"), QStringLiteral("QT_QPA_PLATFORM=xcb"),
                        QStringLiteral("RESOURCE_NAME=wxwork")});
        m_wecomWindow = testing::windowIdOf(*m_wecom);
        ASSERT_NE(m_wecomWindow, 0u);
        ASSERT_TRUE(waitUntil([&] { return m_x->windowOfProcess(m_wecom->pid()).has_value(); }, 20s));
        sendToWeCom(QStringLiteral("move 40 40"));
        sendToWeCom(QStringLiteral("edit 2 ") + kEndToEndThorny);

        // Feishu: Chromium on the desktop fixture page under Feishu's window class, beside WeCom.
        m_feishu = testing::startChromiumPage(QStringLiteral("feishu-desktop.html"), m_chromiumProfile.path(),
                                              {QStringLiteral("--class=feishu")});
        ASSERT_TRUE(
            waitUntil([&] { return m_x->windowOfProcess(m_feishu->pid()).has_value(); }, testing::kChromiumReady));
        m_feishuWindow = *m_x->windowOfProcess(m_feishu->pid());
    }

    void TearDown() override
    {
        if (m_app && m_app->state() != QProcess::NotRunning) {
            m_app->terminate();
            if (!m_app->waitForFinished(10000)) {
                m_app->kill();
                m_app->waitForFinished(5000);
            }
        }
        m_feishu.reset();
        m_wecom.reset();
        m_notifications.reset();
        if (m_watcherBus) {
            m_watcherBus->unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
            m_watcherBus.reset();
            QDBusConnection::disconnectFromBus(QStringLiteral("endToEndWatcher"));
        }
        m_watcherThread.quit();
        m_watcherThread.wait();
        delete m_watcher;
    }

    QString config() const { return m_home.filePath(QStringLiteral("config")); }
    QString data() const { return m_home.filePath(QStringLiteral("data")); }

    // What the user left last time, written the way the application reads it: the preferences file of the
    // standard domain, through the store.
    void writeStoredState()
    {
        const QString folder = config() + QStringLiteral("/Quendlewarrow");
        FilePreferences preferences(folder, kEndToEndIdentifier, kEndToEndIdentifier);
        FixedAppPaths paths(m_home.filePath(QStringLiteral("scratch")));
        ShieldStore store(preferences, nullptr, QSet<ChatSource>{ChatSource::wecom, ChatSource::dingtalk},
                          ShieldStore::Environment{.paths = &paths});
        store.updateSettings([](ShieldSettings& settings) {
            settings.onboardingDone = true;
            settings.consentAt = QDateTime::currentDateTimeUtc();
        });
        ASSERT_EQ(store.addChat(kEndToEndChat, ProtectedChat::Kind::direct, ChatSource::wecom),
                  ShieldStore::AddChatOutcome::added);
        ASSERT_TRUE(QFile::exists(preferences.fileForDomain(kEndToEndIdentifier)));
    }

    void sendToWeCom(const QString& line)
    {
        const qsizetype from = m_wecom->lineCount();
        m_wecom->process().write((line + QLatin1Char('\n')).toUtf8());
        ASSERT_FALSE(
            m_wecom->waitForLine(QStringLiteral("done ") + line.section(QLatin1Char(' '), 0, 0), from).isEmpty());
    }

    void launch()
    {
        m_app = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), m_home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), data());
        environment.insert(QStringLiteral("XDG_STATE_HOME"), m_home.filePath(QStringLiteral("state")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral("cache")));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // Every host the browser engine would reach goes to the web fixture server instead.
        const QString server = QStringLiteral("127.0.0.1:") + QString::number(m_web.port());
        environment.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"),
                           QStringLiteral("--host-resolver-rules=\"MAP * ") + server +
                               QStringLiteral("\" --proxy-server=http://") + server);
        m_app->setProcessEnvironment(environment);
        m_app->setProcessChannelMode(QProcess::ForwardedChannels);
        m_app->start(QStringLiteral(WEXORA_APP_BINARY), {});
        ASSERT_TRUE(m_app->waitForStarted(10000));
    }

    QList<EndToEndWindow> appWindows() { return endToEndWindowsOf(*m_x, m_app->processId()); }

    // The events the application wrote to its log folder, by name, in order.
    QStringList appEventNames() const
    {
        QStringList names;
        const QDir logs(m_home.filePath(QStringLiteral("state/Quendlewarrow/logs")));
        for (const QString& file : logs.entryList({QStringLiteral("events-*.jsonl")}, QDir::Files, QDir::Name)) {
            QFile events(logs.filePath(file));
            if (!events.open(QIODevice::ReadOnly))
                continue;
            for (const QByteArray& line : events.readAll().split('\n')) {
                const QJsonObject event = QJsonDocument::fromJson(line).object();
                if (!event.isEmpty())
                    names.append(event.value(QStringLiteral("name")).toString());
            }
        }
        return names;
    }
    qsizetype appEvents(const QString& name) const { return appEventNames().count(name); }
    QStringList lastAppEvents() const
    {
        const QStringList names = appEventNames();
        return names.mid(std::max<qsizetype>(0, names.size() - 40));
    }

    // The main window: the application's one managed window of at least its minimum size.
    std::optional<EndToEndWindow> mainWindow()
    {
        const auto managed = m_x->clientList().value_or(QList<xcb_window_t>{});
        for (const EndToEndWindow& window : appWindows()) {
            if (managed.contains(window.id) && window.frame.width() >= 720 && window.frame.height() >= 560)
                return window;
        }
        return std::nullopt;
    }

    // The shield's panel over WeCom's message area: the largest of the application's windows inside the
    // client's window.
    std::optional<EndToEndWindow> panelOver(const QRect& client)
    {
        std::optional<EndToEndWindow> largest;
        for (const EndToEndWindow& window : appWindows()) {
            if (!client.adjusted(-2, -2, 2, 2).contains(window.frame) || window.frame.width() < 150 ||
                window.frame.height() < 150)
                continue;
            if (!largest ||
                window.frame.width() * window.frame.height() > largest->frame.width() * largest->frame.height())
                largest = window;
        }
        return largest;
    }

    void activate(xcb_window_t window)
    {
        m_x->requestActivation(window);
        (void)waitUntil([&] { return m_x->activeWindow() == window; }, 10s);
    }

    TempDir m_home;
    TempDir m_chromiumProfile;
    std::shared_ptr<X11Connection> m_x;
    QThread m_watcherThread;
    StatusNotifierWatcher* m_watcher = nullptr;
    std::unique_ptr<QDBusConnection> m_watcherBus;
    std::unique_ptr<NotificationPeerHost> m_notifications;
    LoopbackHttpServer m_web;
    std::unique_ptr<testing::ClientProcess> m_wecom;
    quint32 m_wecomWindow = 0;
    std::unique_ptr<testing::ClientProcess> m_feishu;
    xcb_window_t m_feishuWindow = 0;
    std::unique_ptr<QProcess> m_app;
};

TEST_F(EndToEndTest, TheRealApplicationShieldsWeComHoldsAFeishuDraftAndLeavesTheWebPathIdle)
{
    // WeCom in front, as it draws itself before the application runs.
    activate(m_wecomWindow);
    testing::settle(800);
    const QRect wecomFrame = *m_x->clientFrame(m_wecomWindow);
    const QImage before = endToEndGrab(QStringLiteral("0-before"));
    // Where the thorny bubble is, as the client tells it.
    const auto ax = AtSpiAccessibility::create();
    std::optional<QRectF> bubble;
    ASSERT_TRUE(waitUntil(
        [&] {
            return (bubble = endToEndTextFrame(ax->applicationElement(m_wecom->pid()), kEndToEndThorny)).has_value();
        },
        20s));
    const QRectF thornyBubble = *bubble;
    ASSERT_TRUE(wecomFrame.contains(thornyBubble.center().toPoint()));

    // (4) The application starts as a user starts it: its main window opens and its tray item registers with
    // the desktop's tray host.
    launch();
    ASSERT_TRUE(waitUntil([&] { return mainWindow().has_value(); }, 60s)) << "the main window never appeared";
    ASSERT_TRUE(waitUntil([&] { return !m_watcher->registeredItems().isEmpty(); }, 30s)) << "no tray item";
    const QString trayOwner = m_watcher->senders().first();
    EXPECT_EQ(QDBusConnection::sessionBus().interface()->servicePid(trayOwner).value(), m_app->processId());
    testing::settle(500);
    endToEndGrab(QStringLiteral("4-launched"));

    // (1) WeCom back in front: the thorny message of the protected chat is folded under a card of the panel
    // that covers the message area: the screen where the bubble was is no longer the client's own.
    activate(m_wecomWindow);
    std::optional<EndToEndWindow> panel;
    ASSERT_TRUE(waitUntil(
        [&] {
            panel = panelOver(*m_x->clientFrame(m_wecomWindow));
            if (!panel || !panel->frame.contains(thornyBubble.center().toPoint()))
                return false;
            const QImage folded = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            return endToEndChangedPixels(before, folded, thornyBubble.toAlignedRect()) >
                   thornyBubble.width() * thornyBubble.height() / 4;
        },
        60s))
        << "nothing folded the thorny bubble";
    endToEndGrab(QStringLiteral("1-folded"));

    // The client moves by other means: the panel follows.
    const QPoint by(140, 90);
    sendToWeCom(QStringLiteral("move %1 %2").arg(wecomFrame.left() + by.x()).arg(wecomFrame.top() + by.y()));
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto moved = m_x->clientFrame(m_wecomWindow);
            if (!moved || moved->topLeft() == wecomFrame.topLeft())
                return false;
            const QPoint delta = moved->topLeft() - wecomFrame.topLeft();
            const auto followed = panelOver(*moved);
            return followed && endToEndNear(followed->frame, panel->frame.translated(delta));
        },
        20s))
        << "the panel did not follow the window";
    testing::settle(300);
    endToEndGrab(QStringLiteral("1-moved"));

    // (2) Feishu in front with a thorny draft in its composer (put there as a user pastes it).
    activate(m_feishuWindow);
    auto workspace = std::make_shared<SimulatedWorkspace>();
    const RunningApplication feishu{m_feishu->pid(), QString::fromLatin1(endToEndFeishu::kBundleIdentifier)};
    workspace->addApplication(feishu);
    workspace->setFrontmost(feishu.pid);
    FeishuDesktopContext context{ax, workspace, std::make_shared<X11KeyPoster>(m_x),
                                 std::make_shared<ClipboardPasteboard>(), std::make_shared<X11WindowList>(m_x)};
    std::optional<std::optional<AXElement>> app;
    ASSERT_TRUE(waitUntil(
        [&] {
            app = runTask(endToEndFeishu::accessibleApp(context, feishu, {}), 10s);
            return app && *app && endToEndFeishu::webArea(**app).has_value();
        },
        testing::kChromiumReady));
    std::optional<endToEndFeishu::Selection> selection;
    ASSERT_TRUE(waitUntil([&] { return (selection = endToEndFeishu::readSelection(**app)).has_value(); }, 20s));
    ASSERT_TRUE(selection->composer.has_value());
    const AXElement composer = *selection->composer;
    const auto composerText = [&] { return axStringAttribute(composer, ax::attr::value).value_or(QString()); };
    // The put-back reads the composer back to confirm it; on a loaded machine the page's tree may lag past that
    // read, and the put-back (which replaces the whole text) is made again.
    std::optional<std::optional<QString>> put;
    ASSERT_TRUE(waitUntil(
        [&] {
            put =
                runTask(endToEndFeishu::quickReplyPutBack(context, kEndToEndDraft, feishu, *selection, **app, {}), 20s);
            return put && !*put && endToEndFeishu::strippedComposerText(composerText()) == kEndToEndDraft;
        },
        testing::kChromiumReady))
        << (put && *put ? (*put)->toStdString() : std::string("the put-back did not finish"));
    const QString draft = composerText();
    ASSERT_EQ(endToEndFeishu::strippedComposerText(draft), kEndToEndDraft);

    // The application holds Return on Feishu's window once it watches it; until then Feishu goes to the back
    // and to the front again, which is when the application looks anew.
    activate(m_feishuWindow);
    ASSERT_TRUE(waitUntil(
        [&] {
            if (waitUntil([&] { return endToEndReturnHeldElsewhere(*m_x, m_feishuWindow); }, 3s))
                return true;
            activate(m_wecomWindow);
            activate(m_feishuWindow);
            return false;
        },
        60s))
        << "the application never held Return on Feishu";
    QList<xcb_window_t> shown;
    for (const EndToEndWindow& window : appWindows())
        shown.append(window.id);

    // The review decides within the hold's second. On a machine too busy for that the key goes on to the editor,
    // and the application logs that its decision came late and shows no card for the draft it let through: the
    // draft is then put back as it was and sent again, a few times at most.
    const auto newWindow = [&]() -> std::optional<EndToEndWindow> {
        for (const EndToEndWindow& window : appWindows()) {
            if (!shown.contains(window.id))
                return window;
        }
        return std::nullopt;
    };
    // Likewise a draft the application could not read in time (its reads of the client have time-outs) passes,
    // logged as a check that passed with no composer.
    std::optional<EndToEndWindow> card;
    for (int attempt = 0; attempt < 5 && !card; ++attempt) {
        const qsizetype lateBefore = appEvents(QStringLiteral("sendDecisionLate"));
        const qsizetype checkedBefore = appEvents(QStringLiteral("sendCheck"));
        ASSERT_TRUE(testing::xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
        bool passed = false;
        ASSERT_TRUE(waitUntil(
            [&] {
                card = newWindow();
                passed = !card && (appEvents(QStringLiteral("sendDecisionLate")) > lateBefore ||
                                   appEvents(QStringLiteral("sendCheck")) > checkedBefore);
                return card || passed;
            },
            120s))
            << "no review card showed and no passed send was logged; the application's last events: "
            << lastAppEvents().join(QLatin1Char(' ')).toStdString();
        if (card)
            break;
        ASSERT_TRUE(waitUntil([&] { return composerText() != draft; }, 30s))
            << "a Return let through never reached the editor";
        ASSERT_TRUE(testing::xdotool({QStringLiteral("key"), QStringLiteral("BackSpace")}));
        ASSERT_TRUE(waitUntil([&] { return composerText() == draft; }, 30s)) << "the draft could not be put back";
        ASSERT_FALSE(newWindow().has_value()) << "a card showed for a draft that was let through";
    }
    ASSERT_TRUE(card.has_value()) << "no Return was decided in time";
    testing::settle(500);
    EXPECT_EQ(composerText(), draft) << "the held Return never reached the editor";
    endToEndGrab(QStringLiteral("2-review"));

    // (3) The Feishu web path stayed idle: the web fixture server heard nothing, no browser profile or page
    // exists, and no browser engine process runs.
    EXPECT_EQ(m_web.requestCount(), 0);
    const QString webData = data() + QStringLiteral("/Quendlewarrow/WebData");
    QFile current(webData + QStringLiteral("/current"));
    if (current.open(QIODevice::ReadOnly)) {
        const QString profile = QString::fromUtf8(current.readAll()).trimmed();
        EXPECT_FALSE(profile.isEmpty() || QFileInfo::exists(webData + QLatin1Char('/') + profile))
            << "a browser profile was made: " << profile.toStdString();
    }
    QStringList engineFiles;
    QDirIterator files(m_home.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        if (path.contains(QStringLiteral("QtWebEngine")) || path.endsWith(QStringLiteral("/Cookies")) ||
            path.contains(QStringLiteral("Local Storage")))
            engineFiles.append(path);
    }
    EXPECT_TRUE(engineFiles.isEmpty()) << engineFiles.join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(endToEndChildren(m_app->processId()).contains(QStringLiteral("QtWebEngineProc")))
        << endToEndChildren(m_app->processId()).join(QLatin1Char(' ')).toStdString();

    // (5) The main window closed, Ctrl+Shift+H brings it back in front on the moment page with its editor
    // taking the keyboard: what is typed next shows in it.
    const auto main = mainWindow();
    ASSERT_TRUE(main.has_value());
    endToEndRequestClose(*m_x, main->id);
    ASSERT_TRUE(waitUntil([&] { return !mainWindow().has_value(); }, 20s));
    activate(m_wecomWindow);
    ASSERT_TRUE(testing::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+h")}));
    ASSERT_TRUE(waitUntil([&] { return mainWindow().has_value(); }, 20s)) << "the hot key opened nothing";
    ASSERT_TRUE(waitUntil([&] { return m_x->activeWindow() == mainWindow()->id; }, 20s));
    testing::settle(500);
    const QRect mainFrame = mainWindow()->frame;
    const QImage opened = endToEndGrab(QStringLiteral("5-moment"));
    ASSERT_TRUE(testing::xdotool({QStringLiteral("type"), QStringLiteral("hello wexora")}));
    QImage typed;
    EXPECT_TRUE(waitUntil(
        [&] {
            typed = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            return endToEndChangedPixels(opened, typed, mainFrame) > 100;
        },
        10s))
        << "what was typed went nowhere on the main window";
    endToEndGrab(QStringLiteral("5-moment-typed"));
    EXPECT_EQ(m_web.requestCount(), 0);
    EXPECT_EQ(m_app->state(), QProcess::Running);

    // (6) The session ends: SIGTERM quits through the event loop, nothing crashes, and what the user stored
    // is still there to read.
    m_app->terminate();
    ASSERT_TRUE(m_app->waitForFinished(20000));
    EXPECT_EQ(m_app->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_app->exitCode(), 0);
    FilePreferences preferences(config() + QStringLiteral("/Quendlewarrow"), kEndToEndIdentifier, kEndToEndIdentifier);
    FixedAppPaths paths(m_home.filePath(QStringLiteral("scratch")));
    ShieldStore store(preferences, nullptr, QSet<ChatSource>{ChatSource::wecom, ChatSource::dingtalk},
                      ShieldStore::Environment{.paths = &paths});
    EXPECT_TRUE(store.settings().onboardingDone);
    ASSERT_EQ(store.chats().size(), 1);
    EXPECT_EQ(store.chats().front().title, kEndToEndChat);
}

} // namespace
} // namespace wexora
