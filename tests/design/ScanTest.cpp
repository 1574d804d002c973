#include "design/DesignScope.h"
#include "design/ScanBeam.h"
#include "design/ScanBeamGeometry.h"
#include "design/ScanClock.h"
#include "doubles/ManualClock.h"
#include "platform/Clock.h"

#include <QtGui/QPainter>

#include <gtest/gtest.h>

namespace wexora {
namespace {

TEST(ScanBeamGeometry, AtThePhasesOfTheCycle)
{
    const double w = 400;
    const double b = 90;
    const struct {
        double phase;
        double fade;
        double x;
    } cases[] = {
        {0, 1, 0}, {0.425, 1, w / 2}, {0.85, 1, w}, {0.9, 0.5, w}, {0.95, 0, w}, {0.99, 0, w}, {-0.1, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.phase);
        const auto g = ScanBeamGeometry::at(c.phase, w);
        EXPECT_NEAR(g.fade, c.fade, 1e-9);
        EXPECT_NEAR(g.x, c.x, 1e-9);
        EXPECT_NEAR(g.offset, c.x - b, 1e-9);
    }
    EXPECT_NEAR(ScanBeamGeometry::at(0.425, w).progress, 0.5, 1e-12);
}

TEST(ScanBeamGeometry, BandWidth)
{
    EXPECT_DOUBLE_EQ(ScanBeamGeometry::at(0.3, 200).bandWidth, 60);
    EXPECT_DOUBLE_EQ(ScanBeamGeometry::at(0.3, 300).bandWidth, 90);
    EXPECT_DOUBLE_EQ(ScanBeamGeometry::at(0.3, 1420).bandWidth, 90);
}

QDateTime sinceReference(double seconds)
{
    return QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).addMSecs(qRound64(seconds * 1000));
}

TEST(ScanClock, PhaseOfADate)
{
    EXPECT_DOUBLE_EQ(ScanClock::phaseAt(sinceReference(0), false), 0);
    EXPECT_DOUBLE_EQ(ScanClock::phaseAt(sinceReference(0.5), false), 0.25);
    EXPECT_DOUBLE_EQ(ScanClock::phaseAt(sinceReference(1.7), false), 0.85);
    EXPECT_DOUBLE_EQ(ScanClock::phaseAt(sinceReference(3.0), false), 0.5);
    // Before the reference date the remainder keeps the sign of t.
    EXPECT_DOUBLE_EQ(ScanClock::phaseAt(sinceReference(-0.5), false), -0.25);
    EXPECT_DOUBLE_EQ(ScanClock::phaseAt(sinceReference(0.5), true), 1.0);
}

TEST(ScanClock, RunsOnTheInjectedClockAtMostThirtyFramesASecond)
{
    ManualClock clock(sinceReference(100));
    ScanClock scan(clock);
    QList<double> phases;
    QObject::connect(&scan, &ScanClock::phaseChanged, [&](double phase) { phases.append(phase); });
    scan.tick();
    EXPECT_TRUE(phases.isEmpty()) << "not running while the surface is hidden";
    scan.setSurfaceVisible(true);
    EXPECT_TRUE(scan.isRunning());
    ASSERT_EQ(phases.size(), 1);
    EXPECT_DOUBLE_EQ(phases.last(), 0);
    clock.advance(10);
    scan.tick();
    EXPECT_EQ(phases.size(), 1) << "a second frame within 1/30 s";
    clock.advance(24);
    scan.tick();
    ASSERT_EQ(phases.size(), 2);
    EXPECT_NEAR(phases.last(), 0.017, 1e-9);
    // One simulated second of ticks every millisecond gives at most 30 frames.
    for (int i = 0; i < 1000; ++i) {
        clock.advance(1);
        scan.tick();
    }
    EXPECT_LE(phases.size(), 2 + 30);
    EXPECT_GE(phases.size(), 2 + 29);
    scan.setSurfaceVisible(false);
    EXPECT_FALSE(scan.isRunning());
    const auto before = phases.size();
    clock.advance(500);
    scan.tick();
    EXPECT_EQ(phases.size(), before);
}

TEST(ScanClock, ReduceMotionStopsAtPhaseOne)
{
    ManualClock clock(sinceReference(0.5));
    ScanClock scan(clock);
    scan.setSurfaceVisible(true);
    scan.setReduceMotion(true);
    EXPECT_FALSE(scan.isRunning());
    EXPECT_EQ(scan.phase(), 1.0);
    clock.advance(700);
    scan.tick();
    EXPECT_EQ(scan.phase(), 1.0);
    scan.setReduceMotion(false);
    EXPECT_TRUE(scan.isRunning());
    EXPECT_DOUBLE_EQ(scan.phase(), 0.6);
}

QImage render(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

bool anyPixelDrawn(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return true;
    return false;
}

TEST(ScanBeam, DrawsTheBandAndNothingWithReducedMotion)
{
    ManualClock clock(sinceReference(0.85)); // φ = 0.425: the line is in the middle
    DesignScope scope;
    auto* beam = new ScanBeam(clock);
    scope.setContent(beam);
    scope.resize(400, 40);
    scope.show();
    EXPECT_TRUE(beam->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(beam->clock().isRunning());
    const QImage frame = render(*beam);
    // The bright line at x = W/2 in primary at 0.55; nothing right of it.
    EXPECT_NEAR(qAlpha(frame.pixel(200, 20)), 0.55 * 255, 3);
    EXPECT_EQ(qAlpha(frame.pixel(260, 20)), 0);
    EXPECT_GT(qAlpha(frame.pixel(195, 20)), qAlpha(frame.pixel(130, 20)));

    scope.setReduceMotion(true);
    EXPECT_FALSE(beam->clock().isRunning());
    EXPECT_FALSE(anyPixelDrawn(render(*beam)));
    scope.setReduceMotion(false);
    EXPECT_TRUE(beam->clock().isRunning());
    scope.hide();
    EXPECT_FALSE(beam->clock().isRunning());
}

} // namespace
} // namespace wexora
