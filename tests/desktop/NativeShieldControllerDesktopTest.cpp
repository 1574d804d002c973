#include "ClientProcess.h"
#include "doubles/SimulatedEventMonitors.h"
#include "doubles/SimulatedWorkspace.h"
#include "overlay/NativeIMApp.h"
#include "overlay/NativeShieldController.h"
#include "overlay/NativeShieldModel.h"
#include "overlay/NativeShieldPanel.h"
#include "overlay/NativeWindowWatch.h"
#include "platform/AtSpiAccessibility.h"
#include "platform/gui/ScreenCoordinates.h"
#include "platform/gui/X11Connection.h"
#include "platform/gui/X11WindowList.h"
#include "session/unit/ScriptedSession.h"
#include "support/RunTask.h"

#include <QtCore/QDir>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

using namespace wexora;
using namespace wexora::testing;

namespace {

// The controller over the real accessibility bus, X window list and X window watch, on the fixture chat
// client shaped like WeCom: it attaches, lays the panel over the message area and follows a move.
TEST(NativeShieldControllerDesktopTest, ThePanelLiesOverTheFixtureChatAndFollowsItsWindow)
{
    if (!hasDesktop())
        GTEST_SKIP() << "needs the desktop run-in-desktop provides";
    auto client = startFixtureClient();
    const quint32 clientWindow = windowIdOf(*client);
    ASSERT_NE(clientWindow, 0u);
    std::shared_ptr<X11Connection> x = X11Connection::open();
    ASSERT_NE(x, nullptr);
    ASSERT_TRUE(waitUntil([&] { return x->windowOfProcess(client->pid()).has_value(); }, std::chrono::seconds(10)));
    const quint32 window = *x->windowOfProcess(client->pid());

    SimulatedWorkspace workspace;
    workspace.addApplication({client->pid(), bundleIdentifier(NativeIMApp::wecom)});
    workspace.setFrontmost(client->pid());
    X11WindowList windows(x);
    SimulatedEventMonitors monitors;
    NativeWindowWatch watch;
    ScriptedHarness harness;
    ShieldSession& session = harness.make();
    harness.m_store.addChat(QStringLiteral("李四"), ProtectedChat::Kind::direct, ChatSource::wecom);
    NativeShieldControllerLayers layers{.accessibility = AtSpiAccessibility::create(),
                                        .workspace = &workspace,
                                        .windowList = &windows,
                                        .monitors = &monitors,
                                        .clock = &harness.m_clock,
                                        .log = &harness.m_logger};
    layers.windowState = [&watch](quint32 w) { return watch.state(w); };
    NativeShieldController controller(NativeIMApp::wecom, &session, std::move(layers));

    // The tree shows on the bus a moment after the window; reads go on until the chat is settled.
    ASSERT_TRUE(waitUntil(
        [&] {
            if (!controller.isReading()) {
                harness.m_clock.advanceSeconds(0.2);
                controller.poll();
            }
            return controller.probe() == NativeProbeState::attached && controller.panel() &&
                   controller.panel()->isVisible() && !controller.model().layout().holes.isEmpty();
        },
        std::chrono::seconds(30)));
    ASSERT_TRUE(controller.lastSnapshot()->visibleFrame);
    EXPECT_EQ(*controller.panel()->frame(),
              screenRectFromAX(*controller.lastSnapshot()->visibleFrame, primaryScreenHeight()));

    // The screen as the user sees it, to look at: the fixture chat under the panel.
    QApplication::processEvents();
    QDir().mkpath(QStringLiteral("renders"));
    EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(
        QStringLiteral("renders/controller-over-fixture-chat.png")));

    // A move by the client itself: the tick follows it through the X events, panel and frame alike.
    const QRectF before = *controller.panel()->frame();
    const QRect clientBefore = *x->clientFrame(window);
    ASSERT_TRUE(waitUntil([&] { return !controller.isReading(); }));
    client->process().write("move 260 190\n");
    ASSERT_TRUE(waitUntil(
        [&] {
            controller.windowTick();
            return *controller.panel()->frame() != before;
        },
        std::chrono::seconds(10)));
    ASSERT_TRUE(waitUntil([&] { return *x->clientFrame(window) != clientBefore; }));
    const QPoint moved = x->clientFrame(window)->topLeft() - clientBefore.topLeft();
    ASSERT_TRUE(waitUntil(
        [&] {
            controller.windowTick();
            return *controller.panel()->frame() == before.translated(moved.x(), -moved.y());
        },
        std::chrono::seconds(5)))
        << "the panel moved with the window";
    EXPECT_TRUE(controller.panel()->isVisible());

    // A read still on the reader's queue uses the harness's clock: let it come back before the harness goes.
    controller.stop();
    EXPECT_TRUE(waitUntil([&] { return !controller.isReading(); }));
}

} // namespace
