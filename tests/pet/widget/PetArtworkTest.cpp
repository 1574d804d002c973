#include "PetRenderSupport.h"
#include "doubles/ManualClock.h"
#include "pet/PetTestCases.h"
#include "pet/WexoraPetAnimationCatalog.h"
#include "pet/WexoraPetBustView.h"

#include <QtCore/QTimeZone>
#include <QtGui/QPainter>

#include <gtest/gtest.h>

namespace wexora {
namespace {

const WexoraPetAnimationCatalog& catalog()
{
    return WexoraPetAnimationCatalog::shared();
}

class ContactSheet : public testing::TestWithParam<WexoraPetPose> {};

// Every frame of a pose at 128 and at 34 points, side by side on a light and a dark strip.
TEST_P(ContactSheet, DrawsEveryFrameSharp)
{
    const WexoraPetPose pose = GetParam();
    const auto* state = catalog().state(pose);
    ASSERT_NE(state, nullptr);
    const int frames = state->frames;
    QImage sheet(frames * 136 + 8, 2 * (128 + 8 + 34 + 8) + 8, QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    painter.fillRect(0, sheet.height() / 2, sheet.width(), sheet.height() / 2, QColor(0x1c, 0x1c, 0x22));
    for (int strip = 0; strip < 2; ++strip) {
        const int top = strip * (sheet.height() / 2) + 8;
        for (int frame = 0; frame < frames; ++frame) {
            paintPetSpriteFrame(painter, QPointF(8 + frame * 136, top), 128, pose, frame, catalog());
            paintPetSpriteFrame(painter, QPointF(8 + frame * 136, top + 136), 34, pose, frame, catalog());
        }
    }
    painter.end();
    sheet.save(renderPath(QStringLiteral("pose-%1").arg(QLatin1StringView(petPoseName(pose).data()))));

    // Drawn at 128 on a transparent canvas: each sheet pixel is a 4 × 4 block of one colour (no smoothing), and
    // every frame differs from the one before.
    QImage previous;
    for (int frame = 0; frame < frames; ++frame) {
        QImage cell(128, 128, QImage::Format_ARGB32);
        cell.fill(Qt::transparent);
        QPainter cellPainter(&cell);
        paintPetSpriteFrame(cellPainter, {0, 0}, 128, pose, frame, catalog());
        cellPainter.end();
        EXPECT_GT(opaquePixels(cell, cell.rect()), 128 * 128 / 5);
        for (int y = 0; y < 128; y += 4) {
            for (int x = 0; x < 128; x += 4) {
                ASSERT_EQ(cell.pixel(x, y), cell.pixel(x + 3, y + 3)) << "frame " << frame << " at " << x << "," << y;
            }
        }
        if (!previous.isNull()) {
            EXPECT_NE(cell, previous) << "frame " << frame << " repeats the one before";
        }
        previous = cell;
    }
}

INSTANTIATE_TEST_SUITE_P(Poses, ContactSheet, testing::ValuesIn(kAllPetPoses),
                         [](const testing::TestParamInfo<WexoraPetPose>& pose) {
                             return std::string(petPoseName(pose.param));
                         });

TEST(SpriteFrame, StaysInsideItsSquareAndClampsTheFrame)
{
    QImage canvas(200, 200, QImage::Format_ARGB32);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    paintPetSpriteFrame(painter, {50, 50}, 34, WexoraPetPose::idle, 99, catalog());
    painter.end();
    EXPECT_GT(opaquePixels(canvas, QRect(50, 50, 34, 34)), 0);
    EXPECT_EQ(opaquePixels(canvas, canvas.rect()), opaquePixels(canvas, QRect(50, 50, 34, 34)));

    // Without artwork the square stays empty.
    const WexoraPetAnimationCatalog none({QStringLiteral("/nonexistent")});
    QImage empty(64, 64, QImage::Format_ARGB32);
    empty.fill(Qt::transparent);
    QPainter emptyPainter(&empty);
    paintPetSpriteFrame(emptyPainter, {0, 0}, 64, WexoraPetPose::idle, 0, none);
    emptyPainter.end();
    EXPECT_EQ(opaquePixels(empty, empty.rect()), 0);
}

TimelineArtwork fade(double secondsAfterChange, bool reduceMotion)
{
    const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'800'000'000, QTimeZone::utc());
    TimelineArtwork art;
    art.pose = WexoraPetPose::happy;
    art.previousPose = WexoraPetPose::idle;
    art.poseStartedAt = t0;
    art.transitionStartedAt = t0;
    art.time = t0.addMSecs(qint64(secondsAfterChange * 1000));
    art.reduceMotion = reduceMotion;
    return art;
}

TEST(CrossFade, FadesThePreviousPoseOutOnItsFirstFrame)
{
    const auto half = fade(0.14, false).layers(catalog());
    ASSERT_EQ(half.size(), 2);
    EXPECT_EQ(half[0].pose, WexoraPetPose::idle);
    EXPECT_EQ(half[0].frame, 0) << "the outgoing pose stands still";
    EXPECT_DOUBLE_EQ(half[0].opacity, 0.5);
    EXPECT_EQ(half[1].pose, WexoraPetPose::happy);
    EXPECT_DOUBLE_EQ(half[1].opacity, 0.5);
    EXPECT_EQ(fade(0.28, false).layers(catalog()).size(), 1);
    EXPECT_EQ(fade(0.27, false).layers(catalog()).size(), 2);
    EXPECT_EQ(fade(0.15, true).layers(catalog()).size(), 1) << "reduced motion fades in 0.15 s";
    EXPECT_EQ(fade(0.14, true).layers(catalog()).size(), 2);
    // Eased: a quarter of the way gives less than a quarter of the new pose.
    EXPECT_LT(fade(0.07, false).layers(catalog())[1].opacity, 0.25);
    // A clock set back before the change shows the previous pose alone, fully.
    EXPECT_DOUBLE_EQ(fade(-1, false).layers(catalog())[0].opacity, 1.0);
}

TEST(CrossFade, ReducedMotionHoldsFrameZero)
{
    TimelineArtwork art = fade(5, true);
    art.pose = WexoraPetPose::idle;
    const auto layers = art.layers(catalog());
    ASSERT_EQ(layers.size(), 1);
    EXPECT_EQ(layers[0].frame, 0);
}

TEST(ArtworkView, RepaintsOnlyOnANewFrameAndNotWhileHidden)
{
    ManualClock clock;
    const QDateTime start = clock.now();
    WexoraPetArtworkView view(
        [start](const QDateTime& now) {
            TimelineArtwork art;
            art.pose = WexoraPetPose::idle; // 700, 700, 140 ms, looping
            art.poseStartedAt = start;
            art.transitionStartedAt = start;
            art.time = now;
            return art;
        },
        [&clock] { return clock.now(); }, 128);
    EXPECT_FALSE(view.timer().isActive()) << "nothing runs before it is shown";
    view.show();
    EXPECT_TRUE(view.timer().isActive());
    EXPECT_EQ(view.timer().interval(), 700) << "the next tick comes when frame 1 is due";
    EXPECT_FALSE(view.tick()) << "same frame";
    clock.advance(100);
    EXPECT_FALSE(view.tick());
    clock.advance(650);
    EXPECT_TRUE(view.tick()) << "frame 1 begins at 700 ms";
    EXPECT_EQ(view.shownLayers().first().frame, 1);
    view.hide();
    EXPECT_FALSE(view.timer().isActive()) << "nothing ticks while hidden";
}

// The view copies each frame it drew once: what it shows must be what drawing the sheet directly shows, for
// still frames (as they come round again) and for a cross-fade, over a light and a dark backdrop.
TEST(ArtworkView, ShowsTheSamePixelsAsDrawingTheSheet)
{
    ManualClock clock;
    const QDateTime start = clock.now();
    std::optional<WexoraPetPose> previous;
    WexoraPetArtworkView view(
        [&](const QDateTime& now) {
            TimelineArtwork art;
            art.pose = WexoraPetPose::idle; // 700, 700, 140 ms, looping
            art.previousPose = previous;
            art.poseStartedAt = start;
            art.transitionStartedAt = start;
            art.time = now;
            return art;
        },
        [&clock] { return clock.now(); }, 128);
    view.show();
    const auto direct = [&](const QColor& backdrop) {
        QImage image(128, 128, QImage::Format_ARGB32);
        image.fill(backdrop);
        QPainter painter(&image);
        TimelineArtwork::paint(painter, {0, 0}, 128, view.shownLayers(), catalog());
        return image;
    };
    const auto sameAsDirect = [&](const char* what) {
        for (const QColor& backdrop : {QColor(Qt::white), QColor(20, 24, 32)}) {
            SCOPED_TRACE(what);
            EXPECT_EQ(renderOver(view, backdrop), direct(backdrop));
        }
    };
    sameAsDirect("frame 0");
    clock.advance(750);
    view.tick();
    ASSERT_EQ(view.shownLayers().first().frame, 1);
    sameAsDirect("frame 1");
    clock.advance(700 + 140);
    view.tick();
    ASSERT_EQ(view.shownLayers().first().frame, 0);
    sameAsDirect("frame 0 again, from the copy");
    renderOver(view, Qt::white).save(renderPath(QStringLiteral("artwork-view-frame0")));

    // Halfway through a fade from the sleepy pose: both copies blended at their opacities.
    previous = WexoraPetPose::sleepy;
    clock.advance(-(700 + 140 + 750) + 140);
    view.tick();
    ASSERT_EQ(view.shownLayers().size(), 2);
    sameAsDirect("cross-fade");
    renderOver(view, Qt::white).save(renderPath(QStringLiteral("artwork-view-crossfade")));
}

TEST(PixelPetFigure, ShowsTheFirstFrame)
{
    WexoraPixelPetFigure figure(WexoraPetPose::sleepy, 64);
    EXPECT_EQ(figure.size(), QSize(64, 64));
    const QImage drawn = renderOver(figure, Qt::transparent);
    QImage expected(64, 64, QImage::Format_ARGB32);
    expected.fill(Qt::transparent);
    QPainter painter(&expected);
    paintPetSpriteFrame(painter, {0, 0}, 64, WexoraPetPose::sleepy, 0, catalog());
    painter.end();
    EXPECT_EQ(drawn, expected);
    drawn.save(renderPath(QStringLiteral("figure-sleepy")));
}

} // namespace
} // namespace wexora
