#include "ClientProcess.h"
#include "platform/gui/ClickThroughOverlay.h"
#include "platform/gui/X11Connection.h"
#include "platform/gui/X11HotKeys.h"
#include "support/RunTask.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>
#include <QtWidgets/QWidget>

#include <cstdlib>
#include <gtest/gtest.h>

using namespace wexora;
using namespace wexora::testing;

namespace {

TEST(X11HotKeysTest, ACombinationFiresOnTheMainThreadAndCannotBeTakenTwice)
{
    if (!hasDesktop()) {
        GTEST_SKIP() << "needs the desktop run-in-desktop provides";
    }
    X11HotKeys hotKeys;
    int fired = 0;
    bool onMainThread = false;
    ASSERT_EQ(hotKeys.registerHotKey(kCommandModifier | Qt::ShiftModifier | Qt::Key_H,
                                     [&] {
                                         ++fired;
                                         onMainThread = QThread::currentThread() == qApp->thread();
                                     }),
              0);
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+h")}));
    ASSERT_TRUE(waitUntil([&] { return fired == 1; }));
    EXPECT_TRUE(onMainThread);
    // Without Shift it is another combination.
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+h")}));
    (void)waitUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(fired, 1);

    X11HotKeys other;
    EXPECT_EQ(other.registerHotKey(kCommandModifier | Qt::ShiftModifier | Qt::Key_H, [] {}), X11HotKeys::kTaken);
}

TEST(ClickThroughOverlayTest, ClicksReachTheClientAndThePanelFollowsIt)
{
    if (!hasDesktop()) {
        GTEST_SKIP() << "needs the desktop run-in-desktop provides";
    }
    auto x = X11Connection::open();
    ASSERT_NE(x, nullptr);
    const auto client = startFixtureClient();
    const quint32 window = windowIdOf(*client);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(waitUntil([&] { return x->windowOfProcess(client->pid()).has_value(); }));

    QWidget panel;
    panel.setStyleSheet(QStringLiteral("background: rgba(255, 200, 0, 160)"));
    ClickThroughOverlay::prepare(&panel);
    const auto placement = [](const QRect& frame) { return QRect(frame.x() + 700, frame.y() + 500, 120, 100); };
    ClickThroughOverlay overlay(&panel, placement);
    panel.show();
    ASSERT_TRUE(overlay.follow(window));
    ASSERT_TRUE(waitUntil([&] { return panel.geometry() == placement(*x->clientFrame(window)); }));

    // A click on the panel lands in the client's message table below it.
    const QPoint inside = panel.geometry().center();
    const qsizetype from = client->lineCount();
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(inside.x()), QString::number(inside.y()),
                         QStringLiteral("click"), QStringLiteral("1")}));
    EXPECT_EQ(client->waitForLine(QStringLiteral("click "), from),
              QStringLiteral("click %1 %2").arg(inside.x()).arg(inside.y()));

    // Raising the client leaves the panel above it.
    x->requestActivation(*x->windowOfProcess(client->pid()));
    ASSERT_TRUE(waitUntil([&] { return x->activeWindow() == x->windowOfProcess(client->pid()); }));
    (void)waitUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_GT(stackingIndex(*x, panel.winId()), stackingIndex(*x, window));

    // Moving the client moves the panel with it.
    const QPoint before = panel.geometry().topLeft();
    ASSERT_TRUE(
        xdotool({QStringLiteral("windowmove"), QString::number(window), QStringLiteral("150"), QStringLiteral("120")}));
    ASSERT_TRUE(waitUntil([&] {
        const auto frame = x->clientFrame(window);
        return frame && panel.geometry() == placement(*frame) && panel.geometry().topLeft() != before;
    }));
}

} // namespace
