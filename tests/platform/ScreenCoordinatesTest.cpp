#include "platform/gui/ScreenCoordinates.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>

#include <gtest/gtest.h>

using namespace wexora;

namespace {

TEST(ScreenCoordinatesTest, FramesFlipAroundTheFirstScreensHeight)
{
    struct Case {
        QRectF ax;
        double height;
        QRectF screen;
    };
    const Case cases[] = {
        {{0, 0, 100, 50}, 1080, {0, 1030, 100, 50}},            // top-left corner
        {{10, 1030, 100, 50}, 1080, {10, 0, 100, 50}},          // bottom-left corner
        {{-1920, 200, 800, 600}, 1080, {-1920, 280, 800, 600}}, // a screen left of the first
        {{0, 1200, 300, 200}, 1080, {0, -320, 300, 200}},       // a screen below the first
        {{5.5, 7.25, 1.5, 2.5}, 900, {5.5, 890.25, 1.5, 2.5}},
        {{0, 0, 0, 0}, 0, {0, 0, 0, 0}}, // no screens
    };
    for (const Case& c : cases) {
        EXPECT_EQ(screenRectFromAX(c.ax, c.height), c.screen) << c.ax.y() << " " << c.height;
        EXPECT_EQ(axRectFromScreen(c.screen, c.height), c.ax);
    }
    EXPECT_EQ(screenPointFromAX({30, 100}, 1080), QPointF(30, 980));
}

TEST(ScreenCoordinatesTest, TheLiveFormsUseTheFirstScreen)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    ASSERT_FALSE(screens.isEmpty());
    const double height = screens.first()->geometry().height();
    EXPECT_EQ(primaryScreenHeight(), height);
    const QRectF ax(40, 60, 200, 100);
    EXPECT_EQ(screenRectFromAX(ax), screenRectFromAX(ax, height));
    // A window of ours goes back to where the accessibility frame says, in Qt's top-left space.
    EXPECT_EQ(qtRectFromScreen(screenRectFromAX(ax)), ax);
}

} // namespace
