#include "overlay/NativeWindowWatch.h"
#include "ClientProcess.h"
#include "platform/gui/X11Connection.h"
#include "support/RunTask.h"

#include <QtCore/QScopeGuard>

#include <gtest/gtest.h>

using namespace wexora;
using namespace wexora::testing;

namespace {

// The controller's window tick over the X server: the fixture client's window as the watch sees it.
TEST(NativeWindowWatchTest, AStillWindowCostsNoRequestAndMovesAndMinimisingAreSeen)
{
    if (!hasDesktop())
        GTEST_SKIP() << "needs the desktop run-in-desktop provides";
    auto client = startFixtureClient();
    auto x = X11Connection::open();
    ASSERT_NE(x, nullptr);
    ASSERT_TRUE(waitUntil([&] { return x->windowOfProcess(client->pid()).has_value(); }, std::chrono::seconds(10)));
    const quint32 window = *x->windowOfProcess(client->pid());

    NativeWindowWatch watch;
    ASSERT_TRUE(watch.isAvailable());
    const NativeWindowState first = watch.state(window);
    ASSERT_TRUE(first.frame.has_value());
    EXPECT_FALSE(first.minimized);
    EXPECT_EQ(QRect(first.frame->toRect()), *x->clientFrame(window));

    // Still: the kept state answers, nothing is asked of the server.
    ASSERT_TRUE(waitUntil([&] { return watch.state(window) == first; }));
    const int fetches = watch.fetches();
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(watch.state(window), first);
    EXPECT_EQ(watch.fetches(), fetches);

    client->process().write("move 240 180\n");
    ASSERT_TRUE(waitUntil([&] { return watch.state(window).frame != first.frame; }, std::chrono::seconds(10)));
    EXPECT_EQ(QRect(watch.state(window).frame->toRect()), *x->clientFrame(window));

    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), QString::number(window)}),
              0);
    ASSERT_TRUE(waitUntil([&] { return watch.state(window).minimized; }, std::chrono::seconds(10)));

    client.reset();
    ASSERT_TRUE(waitUntil([&] { return !watch.state(window).frame.has_value(); }, std::chrono::seconds(10)))
        << "a window that is gone has no frame";
}

// A window manager may write WM_STATE after the map (openbox does): the watch must not keep the state it read on
// the map, Iconic, until some other event about the window comes. Written here as the window manager would.
TEST(NativeWindowWatchTest, AChangeOfWmStateAloneIsSeen)
{
    if (!hasDesktop())
        GTEST_SKIP() << "needs the desktop run-in-desktop provides";
    auto client = startFixtureClient();
    auto x = X11Connection::open();
    ASSERT_NE(x, nullptr);
    ASSERT_TRUE(waitUntil([&] { return x->windowOfProcess(client->pid()).has_value(); }, std::chrono::seconds(10)));
    const quint32 window = *x->windowOfProcess(client->pid());
    ASSERT_TRUE(waitUntil([&] { return x->isViewable(window) && !x->isHidden(window); }, std::chrono::seconds(10)));

    NativeWindowWatch watch;
    int told = 0;
    watch.onChange = [&] { ++told; };
    ASSERT_FALSE(watch.state(window).minimized);
    const auto writeWmState = [&](uint32_t state) {
        const uint32_t value[] = {state, XCB_NONE};
        xcb_change_property(x->connection(), XCB_PROP_MODE_REPLACE, window, x->wmStateAtom(), x->wmStateAtom(), 32, 2,
                            value);
        xcb_flush(x->connection());
    };
    constexpr uint32_t kIconic = 3;
    constexpr uint32_t kNormal = 1;
    writeWmState(kIconic);
    EXPECT_TRUE(waitUntil([&] { return watch.state(window).minimized; }, std::chrono::seconds(10)));
    EXPECT_GT(told, 0) << "the change is told, so a sleeping tick wakes";
    writeWmState(kNormal);
    EXPECT_TRUE(waitUntil([&] { return !watch.state(window).minimized; }, std::chrono::seconds(10)));
}

// A window manager may map its frame after the client window (icewm, back from another desktop), with no event on
// the client in between: the client becomes viewable only then, and the frame's map must tell so. Built here as a
// frame the window manager leaves alone (override-redirect) around a child window.
TEST(NativeWindowWatchTest, AFrameMappedAfterItsClientMakesTheWindowSeenAsBack)
{
    if (!hasDesktop())
        GTEST_SKIP() << "needs the desktop run-in-desktop provides";
    auto x = X11Connection::open();
    ASSERT_NE(x, nullptr);
    xcb_connection_t* c = x->connection();
    const xcb_window_t frame = xcb_generate_id(c);
    const xcb_window_t client = xcb_generate_id(c);
    const uint32_t overrideRedirect[] = {1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, frame, x->root(), 100, 100, 300, 200, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, overrideRedirect);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, client, frame, 0, 20, 300, 180, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_map_window(c, client);
    xcb_flush(c);
    const auto destroy = qScopeGuard([&] {
        xcb_destroy_window(c, frame);
        xcb_flush(c);
    });

    NativeWindowWatch watch;
    ASSERT_TRUE(waitUntil([&] { return watch.state(client).frame.has_value(); }));
    EXPECT_TRUE(watch.state(client).minimized) << "mapped, but its frame is not";
    xcb_map_window(c, frame);
    xcb_flush(c);
    EXPECT_TRUE(waitUntil([&] { return !watch.state(client).minimized; }, std::chrono::seconds(10)));
    xcb_unmap_window(c, frame);
    xcb_flush(c);
    EXPECT_TRUE(waitUntil([&] { return watch.state(client).minimized; }, std::chrono::seconds(10)));
}

} // namespace
