// A chat client that quits and starts again at once: the X server hands the freed client's resource range to the
// next client that connects, so the new window gets the number the old one had. The shield and the send guard
// must take the new process for the client, as they took the first one.

#include "ClientProcess.h"
#include "GuardedWeCom.h"
#include "chatapps/AXHelpers.h"
#include "overlay/NativeIMApp.h"
#include "overlay/NativeOverlayWindows.h"
#include "overlay/NativeShieldController.h"
#include "overlay/NativeShieldCoordinator.h"
#include "overlay/NativeWindowWatch.h"
#include "platform/AXNames.h"
#include "platform/AtSpiAccessibility.h"
#include "platform/gui/X11Connection.h"
#include "platform/gui/X11KeyPoster.h"
#include "platform/gui/X11ReturnHold.h"
#include "platform/gui/X11WindowList.h"
#include "platform/gui/X11Workspace.h"
#include "sendguard/NativeSendGuard.h"
#include "session/unit/ScriptedSession.h"
#include "support/LoggedEvents.h"
#include "support/RunTask.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <iostream>

using namespace wexora;
using namespace wexora::testing;

namespace {

const QString kRestartChatTitle = QStringLiteral("李四");
const QString kRestartThornyDraft = QStringLiteral("你是不是傻？这点事都做不好，赶紧改！");

class ClientRestartDesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!hasDesktop())
            GTEST_SKIP() << "needs the desktop run-in-desktop provides";
        m_client = startFixtureClient();
        m_window = windowIdOf(*m_client);
        ASSERT_NE(m_window, 0u);
        ASSERT_TRUE(m_layers.open(m_harness.m_logger));
        m_coordinator = m_layers.startGuarded(m_harness, m_session, kRestartChatTitle, nullptr, m_guard);
        ASSERT_TRUE(shielding(m_client->pid())) << "the first client is shielded";
        ASSERT_TRUE(m_watch.state(m_window).frame.has_value());
    }

    void TearDown() override
    {
        m_coordinator.reset();
        m_client.reset();
    }

    NativeShieldController& wecom() { return m_coordinator->controller(NativeIMApp::wecom); }

    void send(const QString& line)
    {
        const qsizetype from = m_client->lineCount();
        m_client->process().write((line + QLatin1Char('\n')).toUtf8());
        ASSERT_FALSE(
            m_client->waitForLine(QStringLiteral("done ") + line.section(QLatin1Char(' '), 0, 0), from).isEmpty());
    }

    std::optional<QRectF> listedBounds(quint32 window)
    {
        for (const WindowInfo& info : m_windows->onScreenWindows().value_or(QList<WindowInfo>{})) {
            if (info.windowId == window)
                return info.bounds;
        }
        return std::nullopt;
    }

    // The client's process is the one the workspace lists for WeCom and the one the controller reads.
    bool attachedTo(qint64 pid)
    {
        const auto running = runningApplication(NativeIMApp::wecom, *m_workspace);
        return running && running->pid == pid && wecom().isStarted() && wecom().pid() == pid;
    }

    // Attached, the protected chat read from that process, and Return held on its window.
    bool shielding(qint64 pid)
    {
        focus(pid);
        return waitUntil(
            [&] {
                m_guard->refresh();
                const auto& read = wecom().lastSnapshot();
                return attachedTo(pid) && read && read->title == kRestartChatTitle && m_hold->grabbedWindows() > 0;
            },
            std::chrono::seconds(60));
    }

    void focus(qint64 pid)
    {
        if (!waitUntil([&] { return m_x->windowOfProcess(pid).has_value(); }, std::chrono::seconds(10)))
            return;
        const quint32 window = *m_x->windowOfProcess(pid);
        m_x->requestActivation(window);
        (void)waitUntil([&] { return m_x->hasFocus(window); }, std::chrono::seconds(10));
    }

    ScriptedHarness m_harness;
    ShieldSession& m_session = m_harness.make();
    std::unique_ptr<ClientProcess> m_client;
    quint32 m_window = 0;
    GuardedWeComLayers m_layers;
    std::shared_ptr<AtSpiAccessibility>& m_ax = m_layers.ax;
    std::shared_ptr<X11Connection>& m_x = m_layers.x;
    std::shared_ptr<X11Workspace>& m_workspace = m_layers.workspace;
    std::shared_ptr<X11WindowList>& m_windows = m_layers.windows;
    std::shared_ptr<X11ReturnHold>& m_hold = m_layers.hold;
    std::shared_ptr<X11KeyPoster>& m_keys = m_layers.keys;
    std::unique_ptr<NativeShieldCoordinator> m_coordinator;
    NativeSendGuard* m_guard = nullptr;
    NativeWindowWatch m_watch; // as the controller's: it watched the old window
};

TEST_F(ClientRestartDesktopTest, AClientRestartedUnderItsOldWindowNumberIsShieldedAgainAndAThornySendIsHeld)
{
    const qint64 oldPid = m_client->pid();
    // Killed and waited for, then started before anything else connects to the display: the new client gets the
    // freed resource range, its window the old number.
    m_client.reset();
    // Asked while the window is gone, as the controller's tick asks.
    (void)m_watch.state(m_window);
    m_client = startFixtureClient();
    const quint32 window = windowIdOf(*m_client);
    QElapsedTimer sinceShown;
    sinceShown.start();
    ASSERT_EQ(window, m_window) << "the restarted client's window has the old number";
    const qint64 newPid = m_client->pid();
    ASSERT_NE(newPid, oldPid);

    ASSERT_TRUE(waitUntil([&] { return attachedTo(newPid); }, std::chrono::seconds(15)))
        << "the new process is never taken for the client";
    const qint64 attachedAfter = sinceShown.elapsed();
    std::cout << "attached " << attachedAfter << " ms after the window was shown\n";
    // Within a second as a client with a new window number is; when the coordinator's 1 s refresh found the client
    // gone in between, the controller starts again at the next one, so a loaded machine gets some slack.
    EXPECT_LT(attachedAfter, 1500);

    ASSERT_TRUE(shielding(newPid));
    const AXElement app = m_ax->applicationElement(newPid);
    std::optional<AXElement> composer;
    ASSERT_TRUE(waitUntil([&] { return (composer = axFocusedTextArea(app)).has_value(); }, std::chrono::seconds(30)))
        << "the new client's composer has the focus";
    ASSERT_TRUE(axSetValueVerified(kRestartThornyDraft, *composer));
    const qsizetype from = m_client->lineCount();
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    EXPECT_TRUE(waitUntil([&] { return m_guard->model().state().kind == NativeCoolCheckModel::State::Kind::blocked; }))
        << "the thorny send is held";
    settle();
    QStringList sent;
    const QStringList all = m_client->lines(QString());
    for (qsizetype i = from; i < all.size(); ++i) {
        if (all[i].startsWith(QStringLiteral("return ")))
            sent.append(all[i]);
    }
    EXPECT_TRUE(sent.isEmpty()) << sent.join(u'|').toStdString();

    // Nothing kept of the old window stands for the new one: the window list and the watch see it move.
    ASSERT_TRUE(waitUntil([&] { return listedBounds(window).has_value(); }));
    const QRectF placed = *listedBounds(window);
    send(QStringLiteral("move %1 %2").arg(int(placed.left()) + 90).arg(int(placed.top()) + 60));
    EXPECT_TRUE(waitUntil([&] {
        const auto bounds = listedBounds(window);
        return bounds && bounds->topLeft() != placed.topLeft();
    })) << "the window list keeps the place the window had";
    EXPECT_TRUE(waitUntil([&] {
        const auto bounds = listedBounds(window);
        return bounds && bounds->topLeft() != placed.topLeft() && m_watch.state(window).frame == bounds;
    })) << "the watch keeps the place the window had";

    // Its minimising is told as the first window's was: the workspace watches the new window's state.
    std::optional<qint64> hidden;
    const int token = m_workspace->addObserver(
        {.didHide = [&hidden](const RunningApplication& application) { hidden = application.pid; }});
    ASSERT_TRUE(xdotool({QStringLiteral("windowminimize"), QString::number(window)}));
    EXPECT_TRUE(waitUntil([&] { return hidden == newPid; })) << "the workspace never tells the new window hid";
    m_workspace->removeObserver(token);
}

} // namespace
