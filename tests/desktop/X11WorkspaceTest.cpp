#include "platform/gui/X11Workspace.h"
#include "ClientProcess.h"
#include "platform/gui/X11Connection.h"
#include "support/RunTask.h"
#include "support/TempDir.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <csignal>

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
