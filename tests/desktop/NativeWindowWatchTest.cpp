#include "overlay/NativeWindowWatch.h"
#include "ClientProcess.h"
#include "platform/gui/X11Connection.h"
#include "support/RunTask.h"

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

} // namespace
