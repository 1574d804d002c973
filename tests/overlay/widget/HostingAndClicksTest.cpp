// The click-through host and the click observer: a host with a hit region takes only the points the region
// accepts; the observer reports every mouse-down, ours at once and other applications' from the event loop,
// in bottom-left screen coordinates, and never installs its monitors twice.
#include "doubles/SimulatedEventMonitors.h"
#include "overlay/FirstMouseHostingView.h"
#include "overlay/NativeClickObserver.h"
#include "platform/gui/ScreenCoordinates.h"

#include <QtCore/QCoreApplication>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

namespace wexora {
namespace {

using Button = EventMonitors::Button;
using Kind = EventMonitors::Kind;

struct HostCase {
    const char* name;
    bool withRegion;
    QPoint click;
    bool expectClicked;
};

class HostTest : public testing::TestWithParam<HostCase> {};

TEST_P(HostTest, HitRegionDecidesWhichPointsReachTheContent)
{
    const HostCase& c = GetParam();
    FirstMouseHostingView host;
    host.resize(200, 100);
    // Content nested two levels deep, added after the region is set: the rule still reaches it.
    auto* content = new QWidget;
    host.setContent(content);
    if (c.withRegion)
        host.setHitRegion([](QPointF point) { return point.x() < 100; });
    auto* button = new QPushButton(content);
    button->setGeometry(0, 0, 200, 100);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    QSignalSpy clicked(button, &QPushButton::clicked);

    QTest::mouseClick(button, Qt::LeftButton, {}, button->mapFrom(&host, c.click));

    EXPECT_EQ(clicked.count(), c.expectClicked ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Points, HostTest,
                         testing::Values(HostCase{"noRegionLeft", false, {50, 50}, true},
                                         HostCase{"noRegionRight", false, {150, 50}, true},
                                         HostCase{"regionTakes", true, {50, 50}, true},
                                         HostCase{"regionEdgeRefused", true, {100, 50}, false},
                                         HostCase{"regionRefuses", true, {150, 50}, false}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(HostTest, RegionIsAskedInTheHostsCoordinatesWhenContentIsOffset)
{
    FirstMouseHostingView host;
    host.resize(300, 200);
    auto* content = new QWidget;
    host.setContent(content);
    auto* button = new QPushButton(content);
    button->setGeometry(100, 50, 100, 100);
    QList<QPointF> asked;
    host.setHitRegion([&](QPointF point) {
        asked.append(point);
        return true;
    });
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));

    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(10, 20));

    ASSERT_FALSE(asked.isEmpty());
    EXPECT_EQ(asked.last(), QPointF(110, 70));
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(10, 20));
}

class ClickObserverTest : public testing::Test {
protected:
    SimulatedEventMonitors monitors;
    QList<QPointF> clicks;
    std::unique_ptr<NativeClickObserver> observer =
        std::make_unique<NativeClickObserver>(monitors, [this](QPointF point) { clicks.append(point); });
    double height = primaryScreenHeight();
};

TEST_F(ClickObserverTest, StartsOnceAndStopRemovesBothMonitors)
{
    observer->start();
    ASSERT_EQ(observer->monitors().size(), 2u);
    observer->start();
    EXPECT_EQ(monitors.monitorCount(), 2);
    EXPECT_EQ(observer->monitors().size(), 2u);

    observer->stop();
    EXPECT_EQ(monitors.monitorCount(), 0);
    EXPECT_TRUE(observer->monitors().empty());
    monitors.sendLocal({Kind::down, Button::left, QPointF(5, 5)});
    EXPECT_TRUE(clicks.isEmpty());
}

TEST_F(ClickObserverTest, EveryButtonDownIsReportedAndNothingElse)
{
    observer->start();
    monitors.sendLocal({Kind::down, Button::right, QPointF(30, 40)});
    // Our own clicks are reported at once, flipped to the bottom-left origin.
    ASSERT_EQ(clicks.size(), 1);
    EXPECT_EQ(clicks[0], QPointF(30, height - 40));

    monitors.sendLocal({Kind::up, Button::right, QPointF(30, 40)});
    monitors.sendGlobal({Kind::dragged, Button::left, QPointF(1, 1)});
    monitors.sendGlobal({Kind::down, Button::other, QPointF(100, 10)});
    // Other applications' clicks come from the event loop.
    EXPECT_EQ(clicks.size(), 1);
    QCoreApplication::processEvents();
    ASSERT_EQ(clicks.size(), 2);
    EXPECT_EQ(clicks[1], QPointF(100, height - 10));
}

TEST_F(ClickObserverTest, GlobalClickKeepsThePositionItWasDeliveredWith)
{
    observer->start();
    monitors.setPointerLocation(QPointF(7, 8));
    monitors.sendGlobal({Kind::down, Button::left, std::nullopt});
    monitors.setPointerLocation(QPointF(500, 500));
    QCoreApplication::processEvents();
    ASSERT_EQ(clicks.size(), 1);
    EXPECT_EQ(clicks[0], QPointF(7, height - 8));
}

TEST_F(ClickObserverTest, DeclinedMonitorsLeaveTheOthersWorking)
{
    monitors.setDeclining(true);
    observer->start();
    EXPECT_TRUE(observer->monitors().empty());
    monitors.sendLocal({Kind::down, Button::left, QPointF(1, 1)});
    EXPECT_TRUE(clicks.isEmpty());
}

TEST_F(ClickObserverTest, ClickAfterTheObserverIsGoneReportsNothing)
{
    observer->start();
    monitors.sendGlobal({Kind::down, Button::left, QPointF(3, 3)});
    observer.reset();
    QCoreApplication::processEvents();
    monitors.sendLocal({Kind::down, Button::left, QPointF(3, 3)});
    monitors.sendGlobal({Kind::down, Button::left, QPointF(3, 3)});
    QCoreApplication::processEvents();
    EXPECT_TRUE(clicks.isEmpty());
}

} // namespace
} // namespace wexora
