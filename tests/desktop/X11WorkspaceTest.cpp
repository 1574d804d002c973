#include "platform/gui/X11Workspace.h"
#include "ClientProcess.h"
#include "platform/gui/X11Connection.h"
#include "support/RunTask.h"
#include "support/TempDir.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtWidgets/QWidget>

#include <QtCore/QScopeGuard>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <deque>
#include <list>
#include <optional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace wexora;
using namespace wexora::testing;

namespace {

const QString kWeCom = QStringLiteral("com.tencent.WeWorkMac");
const QString kDingTalk = QStringLiteral("com.alibaba.DingTalkMac");

// Our fixture client stands in for WeCom, Chromium for DingTalk.
const QHash<QString, QString> kTestClasses{{QStringLiteral("wexora_fixture_chat_client"), kWeCom},
                                           {QStringLiteral("chromium"), kDingTalk}};

// Where the requests start in what a client sends the X server: the connection set-up first, then each request
// by its length (in the client's byte order, little-endian here).
class RequestStream {
public:
    // Where in these next bytes the first request with `opcode` starts, or -1.
    qsizetype find(const char* bytes, qsizetype size, quint8 opcode)
    {
        qsizetype found = -1;
        for (qsizetype i = 0; i < size;) {
            if (m_left > 0) {
                const qsizetype taken = qsizetype(std::min<qint64>(m_left, size - i));
                m_left -= taken;
                i += taken;
                continue;
            }
            if (m_head.isEmpty() && !m_setup && quint8(bytes[i]) == opcode && found < 0)
                found = i;
            m_head.append(bytes[i++]);
            const auto at = [this](int from, int count) {
                qint64 value = 0;
                for (int k = count - 1; k >= 0; --k)
                    value = value << 8 | quint8(m_head[from + k]);
                return value;
            };
            const auto padded = [](qint64 length) { return (length + 3) / 4 * 4; };
            if (m_setup && m_head.size() == 12) {
                m_left = padded(at(6, 2)) + padded(at(8, 2));
                m_setup = false;
            } else if (!m_setup && m_head.size() == 4 && at(2, 2) != 0) {
                m_left = at(2, 2) * 4 - 4;
            } else if (!m_setup && m_head.size() == 8) {
                m_left = at(4, 4) * 4 - 8; // a big request: its length follows
            } else {
                continue;
            }
            m_head.clear();
        }
        return found;
    }

private:
    QByteArray m_head;
    qint64 m_left = 0;
    bool m_setup = true;
};

// A relay to the X server on which a connection's requests, from its first event selection
// (ChangeWindowAttributes) on, reach the server only after a lag, or once let go: as on a busy machine whose
// server takes that connection's requests after those of the others.
class LaggingSelections {
public:
    explicit LaggingSelections(std::chrono::milliseconds lag) : m_lag(lag)
    {
        const QString display = qEnvironmentVariable("DISPLAY");
        m_server = QStringLiteral("/tmp/.X11-unix/X") + display.mid(1).section(QLatin1Char('.'), 0, 0);
        // A display number of its own, far above those servers pick, in the abstract namespace libxcb tries first.
        m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        for (int number = 7000 + int(::getpid() % 1000); m_listener >= 0 && number < 9000 && !m_listening; ++number) {
            const QByteArray name = "/tmp/.X11-unix/X" + QByteArray::number(number);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::copy_n(name.constData(), name.size(), address.sun_path + 1);
            if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address),
                       socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size())) == 0) {
                m_display = ":" + QByteArray::number(number);
                m_listening = true;
            }
        }
        m_listening = m_listening && ::listen(m_listener, 8) == 0 && ::pipe2(m_wake, O_CLOEXEC) == 0;
        if (m_listening)
            m_thread = std::thread([this] { run(); });
    }

    ~LaggingSelections()
    {
        m_stopping = true;
        if (m_thread.joinable()) {
            (void)::write(m_wake[1], "x", 1);
            m_thread.join();
        }
        for (const int fd : {m_listener, m_wake[0], m_wake[1]})
            if (fd >= 0)
                ::close(fd);
    }

    bool isListening() const { return m_listening; }
    // The display name that reaches the server through the relay.
    QByteArray display() const { return m_display; }
    // Everything held goes on at once, and from now on nothing lags.
    void letGo()
    {
        m_letGo = true;
        (void)::write(m_wake[1], "x", 1);
    }

private:
    using Clock = std::chrono::steady_clock;
    struct Held {
        Clock::time_point due;
        QByteArray bytes;
    };
    struct Relayed {
        int client = -1;
        int server = -1;
        RequestStream requests;
        bool lagging = false;
        std::deque<Held> held;
    };

    static bool sendAll(int fd, const char* bytes, qsizetype size)
    {
        while (size > 0) {
            const ssize_t sent = ::send(fd, bytes, size_t(size), MSG_NOSIGNAL);
            if (sent <= 0)
                return false;
            bytes += sent;
            size -= sent;
        }
        return true;
    }

    int connectServer() const
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = m_server.toLocal8Bit();
        std::copy_n(path.constData(), std::min<qsizetype>(path.size(), sizeof address.sun_path - 1), address.sun_path);
        if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            return fd;
        if (fd >= 0)
            ::close(fd);
        return -1;
    }

    void run()
    {
        std::list<Relayed> relayed;
        char buffer[65536];
        while (!m_stopping) {
            std::vector<pollfd> fds{{m_listener, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
            int timeout = -1;
            const auto now = Clock::now();
            for (Relayed& r : relayed) {
                fds.push_back({r.client, POLLIN, 0});
                fds.push_back({r.server, POLLIN, 0});
                while (!r.held.empty() && (m_letGo || r.held.front().due <= now)) {
                    sendAll(r.server, r.held.front().bytes.constData(), r.held.front().bytes.size());
                    r.held.pop_front();
                }
                if (!r.held.empty()) {
                    const auto wait =
                        std::chrono::duration_cast<std::chrono::milliseconds>(r.held.front().due - now).count() + 1;
                    timeout = timeout < 0 ? int(wait) : std::min(timeout, int(wait));
                }
            }
            if (::poll(fds.data(), fds.size(), timeout) < 0)
                break;
            if (fds[1].revents & POLLIN) {
                char drained[16];
                (void)::read(m_wake[0], drained, sizeof drained);
            }
            if (fds[0].revents & POLLIN) {
                const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
                const int server = client >= 0 ? connectServer() : -1;
                if (server >= 0)
                    relayed.push_back({.client = client, .server = server});
                else if (client >= 0)
                    ::close(client);
            }
            std::size_t index = 2;
            for (auto it = relayed.begin(); it != relayed.end(); index += 2) {
                Relayed& r = *it;
                bool open = true;
                if (index < fds.size() && (fds[index].revents & (POLLIN | POLLHUP | POLLERR))) {
                    const ssize_t got = ::read(r.client, buffer, sizeof buffer);
                    open = got > 0;
                    if (open) {
                        // Held bytes go on first (at the loop's top): once lagging, all that follows lags too.
                        qsizetype direct = got;
                        if (!m_letGo && !r.lagging) {
                            const qsizetype selection = r.requests.find(buffer, got, XCB_CHANGE_WINDOW_ATTRIBUTES);
                            r.lagging = selection >= 0;
                            direct = r.lagging ? selection : got;
                        } else if (!m_letGo) {
                            direct = 0;
                        }
                        sendAll(r.server, buffer, direct);
                        if (direct < got)
                            r.held.push_back({Clock::now() + m_lag, QByteArray(buffer + direct, got - direct)});
                    }
                }
                if (open && index + 1 < fds.size() && (fds[index + 1].revents & (POLLIN | POLLHUP | POLLERR))) {
                    const ssize_t got = ::read(r.server, buffer, sizeof buffer);
                    open = got > 0 && sendAll(r.client, buffer, got);
                }
                if (!open) {
                    ::close(r.client);
                    ::close(r.server);
                    it = relayed.erase(it);
                } else {
                    ++it;
                }
            }
        }
        for (Relayed& r : relayed) {
            ::close(r.client);
            ::close(r.server);
        }
    }

    std::chrono::milliseconds m_lag;
    QByteArray m_display;
    QString m_server;
    int m_listener = -1;
    int m_wake[2] = {-1, -1};
    bool m_listening = false;
    std::atomic<bool> m_stopping = false;
    std::atomic<bool> m_letGo = false;
    std::thread m_thread;
};

class X11WorkspaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!hasDesktop()) {
            GTEST_SKIP() << "needs the desktop run-in-desktop provides";
        }
        m_x = X11Connection::open();
        ASSERT_NE(m_x, nullptr);
    }

    // A fixture client, shown and managed.
    std::unique_ptr<ClientProcess> startClient()
    {
        quint32 window = 0;
        return startManagedFixtureClient(*m_x, window);
    }

    static bool lists(const X11Workspace& workspace, const RunningApplication& application)
    {
        return workspace.runningApplications().contains(application);
    }

    std::unique_ptr<X11Connection> m_x;
};

TEST_F(X11WorkspaceTest, ActivationIsFollowedAndTold)
{
    const auto first = startClient();
    const auto second = startClient();
    ASSERT_TRUE(first && second);
    X11Workspace workspace(kTestClasses);
    QList<RunningApplication> activated;
    const int token = workspace.addObserver({.didActivate = [&](const RunningApplication& a) { activated.append(a); }});
    EXPECT_NE(token, 0);

    const RunningApplication firstApp{.pid = first->pid(), .bundleIdentifier = kWeCom};
    const RunningApplication secondApp{.pid = second->pid(), .bundleIdentifier = kWeCom};
    // The window manager lists a client once it has managed its window, which may come a moment after the
    // window shows.
    EXPECT_TRUE(waitUntil([&] { return lists(workspace, firstApp) && lists(workspace, secondApp); }));

    // From the second client in front, so that each activation below is a change the workspace tells: the
    // window manager does not always give the newest window the focus.
    workspace.activate(secondApp);
    ASSERT_TRUE(
        waitUntil([&] { return workspace.frontmostApplication() == secondApp && workspace.isActive(secondApp); }));
    for (const RunningApplication& app : {firstApp, secondApp, firstApp}) {
        workspace.activate(app);
        // Both read the active window live: a client still mapping its window may take the focus in between.
        ASSERT_TRUE(waitUntil([&] { return workspace.frontmostApplication() == app && workspace.isActive(app); }));
        EXPECT_FALSE(workspace.isSelfActive());
        ASSERT_TRUE(waitUntil([&] { return !activated.isEmpty() && activated.last() == app; }));
    }
    // Each change told once, in order.
    const qsizetype told = activated.size();
    EXPECT_GE(told, 2);
    EXPECT_EQ(activated.mid(told - 2), (QList<RunningApplication>{secondApp, firstApp}));

    // A window of our own in front: this application is active.
    QWidget own;
    own.setWindowTitle(QStringLiteral("ours"));
    own.resize(300, 200);
    own.show();
    ASSERT_TRUE(waitUntil([&] { return m_x->windowOfProcess(QCoreApplication::applicationPid()).has_value(); }));
    workspace.activate({.pid = QCoreApplication::applicationPid()});
    ASSERT_TRUE(waitUntil([&] { return workspace.isSelfActive(); }));
    EXPECT_FALSE(workspace.isActive(firstApp));
    EXPECT_EQ(workspace.frontmostApplication()->bundleIdentifier, QString());

    // Removed observers hear nothing more.
    workspace.removeObserver(token);
    const qsizetype before = activated.size();
    workspace.activate(secondApp);
    ASSERT_TRUE(waitUntil([&] { return workspace.isActive(secondApp); }));
    (void)waitUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(activated.size(), before);

    EXPECT_FALSE(workspace.isTerminated(firstApp));
    first->process().kill();
    ASSERT_TRUE(first->process().waitForFinished(5000));
    EXPECT_TRUE(workspace.isTerminated(firstApp));
    ASSERT_TRUE(waitUntil([&] { return !lists(workspace, firstApp); }));
}

// The running applications are kept between the window manager's changes: a client that starts after the
// workspace is listed, and in front once activated.
TEST_F(X11WorkspaceTest, AClientStartedLaterIsListedAndFollowed)
{
    X11Workspace workspace(kTestClasses);
    const QList<RunningApplication> before = workspace.runningApplications();
    const auto client = startClient();
    ASSERT_TRUE(client);
    const RunningApplication app{.pid = client->pid(), .bundleIdentifier = kWeCom};
    ASSERT_TRUE(waitUntil([&] { return lists(workspace, app); }));
    EXPECT_FALSE(before.contains(app));
    workspace.activate(app);
    ASSERT_TRUE(waitUntil([&] { return workspace.frontmostApplication() == app && workspace.isActive(app); }));
}

// A client the window manager lists while the workspace's watch of the list is still on its way to the server is
// listed all the same: on a busy machine the server may take the watch after the questions the workspace asks
// on its other connection, and a change in between is told to neither.
TEST_F(X11WorkspaceTest, AClientListedBeforeTheWatchReachedTheServerIsListed)
{
    LaggingSelections relay(std::chrono::seconds(2));
    ASSERT_TRUE(relay.isListening());
    std::optional<X11Workspace> workspace;
    {
        const QByteArray display = qgetenv("DISPLAY");
        qputenv("DISPLAY", relay.display());
        workspace.emplace(kTestClasses);
        qputenv("DISPLAY", display);
    }

    // The window manager's new client is stood in for by a window of this process, named as the fixture client,
    // added to the list the way the window manager adds one.
    xcb_connection_t* c = m_x->connection();
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, m_x->root(), 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    const char windowClass[] = "wexora_fixture_chat_client\0wexora_fixture_chat_client";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof windowClass,
                        windowClass);
    const uint32_t pid = uint32_t(QCoreApplication::applicationPid());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, m_x->ewmh()._NET_WM_PID, XCB_ATOM_CARDINAL, 32, 1, &pid);
    const QList<quint32> before = m_x->clientList().value_or(QList<quint32>{});
    const auto writeList = [&](const QList<quint32>& list) {
        const std::vector<xcb_window_t> windows(list.cbegin(), list.cend());
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, m_x->root(), m_x->ewmh()._NET_CLIENT_LIST, XCB_ATOM_WINDOW, 32,
                            uint32_t(windows.size()), windows.data());
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    };
    const auto restore = qScopeGuard([&] {
        writeList(before);
        xcb_destroy_window(c, window);
        xcb_flush(c);
    });
    writeList(before + QList<quint32>{window});
    relay.letGo();

    const RunningApplication app{.pid = QCoreApplication::applicationPid(), .bundleIdentifier = kWeCom};
    EXPECT_TRUE(waitUntil([&] { return lists(*workspace, app); }));
}

// A process that ended counts as terminated whether or not its parent reaped it.
TEST_F(X11WorkspaceTest, ZombiesAndReapedProcessesAreTerminated)
{
    X11Workspace workspace(kTestClasses);
    EXPECT_FALSE(workspace.isTerminated({.pid = QCoreApplication::applicationPid()}));
    EXPECT_TRUE(workspace.isTerminated({.pid = 0}));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        ::_exit(0);
    // Not reaped yet: a zombie once it has ended.
    EXPECT_TRUE(waitUntil([&] { return workspace.isTerminated({.pid = child}); }));
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    EXPECT_TRUE(workspace.isTerminated({.pid = child}));
}

TEST_F(X11WorkspaceTest, DesktopChangesAndMinimisingAreTold)
{
    const auto client = startClient();
    ASSERT_NE(client, nullptr);
    const quint32 window = *m_x->windowOfProcess(client->pid());
    X11Workspace workspace(kTestClasses);
    int spaces = 0;
    QList<RunningApplication> hidden;
    workspace.addObserver(
        {.spaceDidChange = [&] { ++spaces; }, .didHide = [&](const RunningApplication& a) { hidden.append(a); }});

    ASSERT_TRUE(xdotool({QStringLiteral("set_desktop"), QStringLiteral("1")}));
    ASSERT_TRUE(waitUntil([&] { return spaces == 1; }));
    ASSERT_TRUE(xdotool({QStringLiteral("set_desktop"), QStringLiteral("0")}));
    ASSERT_TRUE(waitUntil([&] { return spaces == 2; }));
    // Asking for the desktop already current changes nothing.
    ASSERT_TRUE(xdotool({QStringLiteral("set_desktop"), QStringLiteral("0")}));
    (void)waitUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(spaces, 2);

    const RunningApplication app{.pid = client->pid(), .bundleIdentifier = kWeCom};
    ASSERT_TRUE(xdotool({QStringLiteral("windowminimize"), QString::number(window)}));
    ASSERT_TRUE(waitUntil([&] { return hidden.size() == 1; }));
    EXPECT_EQ(hidden.first(), app);
    // Restored and minimised again: one more hide. (Openbox and Qt may flicker the restored window through
    // the iconic state once; that is a hide of its own, so the count is taken once it has settled.)
    workspace.activate(app);
    ASSERT_TRUE(waitUntil([&] { return workspace.isActive(app) && m_x->isViewable(window); }));
    (void)waitUntil([] { return false; }, std::chrono::milliseconds(300));
    ASSERT_TRUE(m_x->isViewable(window) && !m_x->isHidden(window));
    const qsizetype settled = hidden.size();
    ASSERT_TRUE(xdotool({QStringLiteral("windowminimize"), QString::number(window)}));
    ASSERT_TRUE(waitUntil([&] { return hidden.size() == settled + 1; }));
    // Repeated writes of the minimised state tell nothing more.
    (void)waitUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(hidden.size(), settled + 1);
}

TEST_F(X11WorkspaceTest, ChromiumTakesATestClass)
{
    TempDir profile;
    const auto chromium = startChromiumPage(QStringLiteral("dingtalk-chat.html"), profile.path());
    X11Workspace workspace(kTestClasses);
    const RunningApplication app{.pid = chromium->pid(), .bundleIdentifier = kDingTalk};
    ASSERT_TRUE(waitUntil([&] { return lists(workspace, app); }, std::chrono::seconds(30)));
    // Without the test class it is nobody we know.
    X11Workspace plain;
    const auto listed = plain.runningApplications();
    EXPECT_TRUE(listed.contains(RunningApplication{.pid = chromium->pid()}));
}

TEST_F(X11WorkspaceTest, ADesktopEntryLaunchesWithoutAShell)
{
    TempDir dir;
    const QString root = dir.path();
    // Shell syntax in the line, quoted and not: with a shell, b would be a file and sub and quoted would exist.
    const QString exec =
        QStringLiteral(R"x(/bin/mkdir -p %1/a;touch %1/b %1/c$(touch %1/sub) "%1/d \\$(touch %1/quoted)" %U)x")
            .arg(root);
    ASSERT_TRUE(dir.write(QStringLiteral("applications/fixture.desktop"),
                          QStringLiteral("[Desktop Entry]\nType=Application\nName=Fixture\nExec=%1\n"
                                         "StartupWMClass=wexora_fixture_chat_client\n")
                              .arg(exec)
                              .toUtf8()));
    X11Workspace workspace(kTestClasses, {dir.filePath(QStringLiteral("applications"))});
    const auto location = workspace.applicationLocation(kWeCom);
    ASSERT_EQ(location, dir.filePath(QStringLiteral("applications/fixture.desktop")));
    EXPECT_EQ(workspace.applicationLocation(kDingTalk), std::nullopt);

    workspace.openApplication(*location);
    // mkdir makes its arguments in order: once the last exists, so do the others.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(QStringLiteral("%1/d $(touch %1/quoted)").arg(root)).isDir(); }));
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/a;touch")).isDir());
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/b")).isDir());
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/c$(touch")).isDir());
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/sub")));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/quoted")));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("%U")));
}

TEST_F(X11WorkspaceTest, TheFixtureClientLaunchedFromItsEntryRunsAsWeCom)
{
    TempDir dir;
    ASSERT_TRUE(dir.write(QStringLiteral("applications/wxwork.desktop"),
                          QStringLiteral("[Desktop Entry]\nType=Application\nExec=env QT_QPA_PLATFORM=xcb \"%1\" %F\n")
                              .arg(QStringLiteral(WEXORA_FIXTURE_CHAT_CLIENT))
                              .toUtf8()));
    X11Workspace workspace(kTestClasses, {dir.filePath(QStringLiteral("applications"))});
    const auto location = workspace.applicationLocation(kWeCom); // found by its file name, a known class
    ASSERT_TRUE(location.has_value());
    const auto weComRunning = [&]() -> std::optional<RunningApplication> {
        for (const RunningApplication& app : workspace.runningApplications()) {
            if (app.bundleIdentifier == kWeCom) {
                return app;
            }
        }
        return std::nullopt;
    };
    ASSERT_EQ(weComRunning(), std::nullopt);
    workspace.openApplication(*location);
    ASSERT_TRUE(waitUntil([&] { return weComRunning().has_value(); }, std::chrono::seconds(15)));
    ::kill(pid_t(weComRunning()->pid), SIGTERM);
}

} // namespace
