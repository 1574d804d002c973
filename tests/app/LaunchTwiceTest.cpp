#include "support/RunTask.h"
#include "support/TempDir.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <xcb/xcb.h>

#include <csignal>
#include <sys/stat.h>

#include <gtest/gtest.h>

namespace wexora {
namespace {

using namespace std::chrono_literals;

// The top-level windows of one process on the X display, looked at from outside as a desktop would.
class XDisplay {
public:
    XDisplay() : m_connection(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(m_connection) == 0)
            m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }
    ~XDisplay() { xcb_disconnect(m_connection); }
    bool isOpen() const { return m_root != 0; }

    // Mapped top-level windows of the process titled `title`.
    QList<xcb_window_t> viewableWindows(qint64 pid, const QByteArray& title)
    {
        QList<xcb_window_t> found;
        for (const xcb_window_t window : children()) {
            if (propertyCardinal(window, atom("_NET_WM_PID")) != pid ||
                propertyText(window, atom("_NET_WM_NAME")) != title)
                continue;
            auto* attributes =
                xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, window), nullptr);
            if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
                found.append(window);
            free(attributes);
        }
        return found;
    }

    // Asks the window to close, as the close button of a window manager does.
    void requestClose(xcb_window_t window)
    {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = atom("WM_PROTOCOLS");
        event.data.data32[0] = atom("WM_DELETE_WINDOW");
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(m_connection, false, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
        xcb_flush(m_connection);
    }

private:
    QList<xcb_window_t> children()
    {
        QList<xcb_window_t> windows;
        auto* tree = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr);
        if (!tree)
            return windows;
        const xcb_window_t* list = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i)
            windows.append(list[i]);
        free(tree);
        return windows;
    }
    xcb_atom_t atom(const char* name)
    {
        auto* reply =
            xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, strlen(name), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : 0;
        free(reply);
        return value;
    }
    qint64 propertyCardinal(xcb_window_t window, xcb_atom_t property)
    {
        auto* reply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, property, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        qint64 value = -1;
        if (reply && xcb_get_property_value_length(reply) == 4)
            value = *static_cast<const quint32*>(xcb_get_property_value(reply));
        free(reply);
        return value;
    }
    QByteArray propertyText(xcb_window_t window, xcb_atom_t property)
    {
        auto* reply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
            nullptr);
        QByteArray value;
        if (reply)
            value = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                               xcb_get_property_value_length(reply));
        free(reply);
        return value;
    }

    xcb_connection_t* m_connection;
    xcb_window_t m_root = 0;
};

// Starts the real application with a home of its own under the test's display and session bus.
class LaunchTwice : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "runs under Xvfb";
        ASSERT_TRUE(m_display.isOpen());
        ASSERT_TRUE(m_home.makeDir(QStringLiteral("run")));
        ::chmod(QFile::encodeName(m_home.filePath(QStringLiteral("run"))).constData(), 0700);
    }

    void TearDown() override
    {
        for (auto& process : m_processes) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(10000);
            }
        }
    }

    QProcess& launch()
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), m_home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_STATE_HOME"), m_home.filePath(QStringLiteral("state")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.filePath(QStringLiteral("run")));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        process->setProcessEnvironment(environment);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(QStringLiteral(WEXORA_APP_BINARY), {});
        EXPECT_TRUE(process->waitForStarted(10000));
        m_processes.push_back(std::move(process));
        return *m_processes.back();
    }

    QString socketPath() const { return m_home.filePath(QStringLiteral("run/app.wexora.Wexora/instance")); }
    bool mainWindowShown(const QProcess& process)
    {
        return m_display.viewableWindows(process.processId(), QByteArrayLiteral("Wexora")).size() == 1;
    }

    TempDir m_home;
    XDisplay m_display;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

TEST_F(LaunchTwice, ASecondLaunchReopensTheFirstAndLeaves)
{
    QProcess& first = launch();
    ASSERT_TRUE(waitUntil([&] { return mainWindowShown(first); }, 60s)) << "the main window never appeared";
    EXPECT_TRUE(QFile::exists(socketPath()));

    // Closing the main window keeps the process.
    m_display.requestClose(m_display.viewableWindows(first.processId(), "Wexora").first());
    ASSERT_TRUE(waitUntil([&] { return !mainWindowShown(first); }, 30s));
    EXPECT_EQ(first.state(), QProcess::Running);

    // A second launch brings it back and exits 0.
    QProcess& second = launch();
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    ASSERT_TRUE(waitUntil([&] { return mainWindowShown(first); }, 30s));
    EXPECT_EQ(first.state(), QProcess::Running);

    // With the window already on screen, another launch changes nothing and leaves as well.
    QProcess& third = launch();
    ASSERT_TRUE(third.waitForFinished(60000));
    EXPECT_EQ(third.exitCode(), 0);
    EXPECT_TRUE(mainWindowShown(first));
}

TEST_F(LaunchTwice, ASocketLeftByACrashedRunIsTakenOver)
{
    QProcess& crashed = launch();
    ASSERT_TRUE(waitUntil([&] { return mainWindowShown(crashed); }, 60s));
    ::kill(pid_t(crashed.processId()), SIGKILL);
    crashed.waitForFinished(10000);
    ASSERT_TRUE(QFile::exists(socketPath())) << "a killed run leaves its socket behind";

    QProcess& next = launch();
    ASSERT_TRUE(waitUntil([&] { return mainWindowShown(next); }, 60s)) << "the stale socket stopped the start";
    EXPECT_EQ(next.state(), QProcess::Running);
}

} // namespace
} // namespace wexora
