// The shield panel: which points take the mouse, the input shape made from that rule, the cover with its
// holes, fills and occluders as painted, and a scroll followed until the next apply.
#include "ShieldViewFixtures.h"
#include "doubles/ManualClock.h"
#include "overlay/FirstMouseHostingView.h"
#include "overlay/NativeCardView.h"
#include "overlay/NativeCardsView.h"
#include "overlay/NativeFlippedView.h"
#include "overlay/NativeShieldModel.h"
#include "overlay/NativeShieldPanel.h"
#include "platform/gui/ScreenCoordinates.h"

#include <QtGui/QPainter>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace wexora {
namespace {

using namespace fixtures;

const QColor kWeComLight(255, 255, 255);
const QColor kWeComDark(30, 30, 30);

class ShieldPanelTest : public testing::Test {
protected:
    void SetUp() override
    {
        panel.setWindowShapes({.input = [this](const QRegion& r) { inputs.append(r); },
                               .visible = [this](const QRegion& r) { visibles.append(r); }});
    }

    // What the controller's apply does to model and panel for a layout.
    void apply(const NativeShieldLayout& layout, bool opaque = true, QColor cover = kWeComLight)
    {
        model.setLayout(layout);
        panel.applyRender({.frame = screenRectFromAX(kVisibleFrame, primaryScreenHeight()),
                           .holes = layout.holes,
                           .fills = layout.fills,
                           .opaque = opaque,
                           .coverColor = cover});
    }

    ManualClock clock;
    NativeShieldModel model;
    NativeShieldPanel panel{model, clock};
    QList<QRegion> inputs;
    QList<QRegion> visibles;
};

TEST_F(ShieldPanelTest, StartsClickThroughAndCoveringNothing)
{
    ASSERT_EQ(inputs.size(), 1);
    EXPECT_TRUE(inputs[0].isEmpty());
    // Until a shape arrives the window takes no click at all, and never the focus.
    EXPECT_TRUE(panel.windowFlags().testFlag(Qt::WindowTransparentForInput));
    EXPECT_TRUE(panel.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_FALSE(panel.coverShown());
    EXPECT_TRUE(panel.backgroundPath().isEmpty());
}

TEST_F(ShieldPanelTest, EmptyLayoutCoversTheWholeAreaAndTakesNoClick)
{
    apply(NativeShieldLayout::empty());
    EXPECT_EQ(panel.size(), QSize(520, 480));
    EXPECT_EQ(panel.backgroundPath().boundingRect(), QRectF(0, 0, 520, 480));
    EXPECT_TRUE(panel.fillPath().isEmpty());
    EXPECT_TRUE(panel.inputRegion().isEmpty());
    EXPECT_EQ(visibles.last(), QRegion(0, 0, 520, 480));
}

struct TakesMouseCase {
    const char* name;
    QPointF scroll;
    QPointF point;
    bool expected;
};

class TakesMouseTest : public ShieldPanelTest, public testing::WithParamInterface<TakesMouseCase> {};

// One card at (10, 10, 100, 50) and an occluder over x 60–80.
TEST_P(TakesMouseTest, HalfOpenRectanglesOccludersAndScroll)
{
    const TakesMouseCase& c = GetParam();
    apply(NativeShieldLayout::empty());
    panel.setOccluders({QRectF(60, 0, 20, 480)});
    panel.rebuildOcclusion();
    panel.scrollContent(c.scroll.x(), c.scroll.y());
    EXPECT_EQ(panel.takesMouse(c.point, {QRectF(10, 10, 100, 50)}), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Edges, TakesMouseTest,
                         testing::Values(TakesMouseCase{"topLeftCornerTaken", {}, {10, 10}, true},
                                         TakesMouseCase{"rightEdgeExcluded", {}, {110, 30}, false},
                                         TakesMouseCase{"bottomEdgeExcluded", {}, {30, 60}, false},
                                         TakesMouseCase{"justLeftOfCard", {}, {9.99, 30}, false},
                                         TakesMouseCase{"justInsideBottomRight", {}, {109.99, 59.99}, true},
                                         TakesMouseCase{"occluderWinsOverCard", {}, {60, 30}, false},
                                         TakesMouseCase{"occludersRightEdgeIsFree", {}, {80, 30}, true},
                                         TakesMouseCase{"scrolledUpTakesAbove", {0, -40}, {20, -30}, true},
                                         TakesMouseCase{"scrolledUpLeavesOldPlace", {0, -40}, {20, 30}, false},
                                         TakesMouseCase{"scrollDoesNotMoveOccluders", {0, -40}, {65, 0}, false}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(ShieldPanelTest, NoRectanglesTakeNothing)
{
    apply(NativeShieldLayout::empty());
    EXPECT_FALSE(panel.takesMouse({10, 10}, {}));
}

// The input shape is the takesMouse rule over whole pixels: checked at every pixel of the panel, for a
// layout with fractional edges, an occluder over a card, and after a scroll.
TEST_F(ShieldPanelTest, InputShapeIsTakesMouseAtEveryPixel)
{
    NativeShieldLayout layout = chatLayout();
    ASSERT_EQ(layout.cards.size(), 3);
    ASSERT_EQ(layout.reveals.size(), 1);
    layout.blockedRows.append(QRectF(0.5, 300.25, 100.5, 10.5));
    apply(layout);
    panel.setOccluders({QRectF(300.5, 80, 100, 60.5)});
    panel.rebuildOcclusion();

    const auto check = [&](const char* when) {
        const QRegion region = panel.inputRegion();
        EXPECT_FALSE(region.isEmpty()) << when;
        const QList<QRectF> rects = model.layout().interactiveRects();
        int mismatches = 0;
        for (int y = -2; y < 482; ++y) {
            for (int x = -2; x < 522; ++x) {
                const bool inside = x >= 0 && y >= 0 && x < 520 && y < 480;
                const bool expected = inside && panel.takesMouse(QPointF(x, y), rects);
                if (region.contains(QPoint(x, y)) != expected && ++mismatches < 5)
                    ADD_FAILURE() << when << ": pixel " << x << "," << y << " expected " << expected;
            }
        }
        EXPECT_EQ(mismatches, 0) << when;
        EXPECT_EQ(inputs.last(), region) << when;
    };
    check("after apply");
    panel.scrollContent(0, -40.5);
    check("after scroll");
}

TEST_F(ShieldPanelTest, HolesPassClicksCardsAndBlockedRowsDoNot)
{
    const NativeShieldLayout layout = chatLayout();
    apply(layout);
    const QRegion input = panel.inputRegion();
    // The calm first message shows through its hole, so its clicks reach the chat.
    const QRectF calm = QRectF(220, 115, 260, 40).translated(-kVisibleFrame.topLeft());
    ASSERT_TRUE(std::ranges::any_of(layout.holes, [&](const QRectF& h) { return h.contains(calm.center()); }));
    EXPECT_FALSE(input.contains(calm.center().toPoint()));
    for (const NativeCard& card : layout.cards)
        EXPECT_TRUE(input.contains(card.rect.center().toPoint())) << card.id.toStdString();
    for (const QRectF& row : layout.blockedRows)
        EXPECT_TRUE(input.contains(QPoint(qRound(row.right()) - 2, qRound(row.center().y()))));
    // The peeked message itself passes clicks (it shows through); its fold tab does not.
    const NativeReveal& reveal = layout.reveals.first();
    EXPECT_FALSE(input.contains(reveal.outline.center().toPoint()));
    EXPECT_TRUE(input.contains(reveal.tab.center().toPoint()));
}

TEST_F(ShieldPanelTest, CoverPathsLeaveHolesOpenAndOverlappingFillsClosed)
{
    const NativeShieldLayout layout = chatLayout();
    apply(layout);
    for (const QRectF& hole : layout.holes)
        EXPECT_FALSE(panel.backgroundPath().contains(hole.center()));
    EXPECT_TRUE(panel.backgroundPath().contains(QPointF(5, 470)));
    // A card overlaps its message's fill; the overlap is painted, not cut out.
    const QRectF overlap = layout.fills[0].intersected(layout.fills[1]);
    ASSERT_FALSE(overlap.isEmpty());
    EXPECT_TRUE(panel.fillPath().contains(overlap.center()));
}

TEST_F(ShieldPanelTest, ShapesArePublishedOnlyWhenTheyChange)
{
    const NativeShieldLayout layout = chatLayout();
    apply(layout);
    const qsizetype inputCount = inputs.size();
    const qsizetype visibleCount = visibles.size();
    apply(layout);
    panel.setOccluders({});
    panel.rebuildOcclusion();
    EXPECT_EQ(inputs.size(), inputCount);
    EXPECT_EQ(visibles.size(), visibleCount);

    panel.setOccluders({QRectF(0, 0, 520, 100)});
    panel.rebuildOcclusion();
    ASSERT_EQ(inputs.size(), inputCount + 1);
    EXPECT_FALSE(inputs.last().intersects(QRect(0, 0, 520, 100)));

    // Layout changes alone reach the input shape too.
    NativeShieldLayout fewer = layout;
    fewer.blockedRows.removeLast();
    model.setLayout(fewer);
    EXPECT_EQ(inputs.size(), inputCount + 2);
}

TEST_F(ShieldPanelTest, AnOccluderOverEverythingShowsAndTakesNothingUntilItGoes)
{
    apply(chatLayout());
    panel.setOccluders({QRectF(-10, -10, 600, 600)});
    panel.rebuildOcclusion();
    EXPECT_TRUE(panel.occlusionPath().isEmpty());
    EXPECT_FALSE(panel.container()->isVisibleTo(&panel));
    EXPECT_TRUE(inputs.last().isEmpty());
    EXPECT_TRUE(visibles.last().isEmpty());

    panel.setOccluders({});
    panel.rebuildOcclusion();
    EXPECT_TRUE(panel.container()->isVisibleTo(&panel));
    EXPECT_FALSE(panel.container()->clip().has_value());
    EXPECT_FALSE(inputs.last().isEmpty());
}

TEST_F(ShieldPanelTest, CardsHostFollowsTheLayoutAndTheModelsLife)
{
    auto owned = std::make_unique<NativeShieldModel>();
    NativeShieldPanel orphan(*owned, clock);
    owned->setLayout(chatLayout());
    const QPointF onCard = chatLayout().cards.first().rect.center();
    EXPECT_TRUE(orphan.cardsHost()->takesPoint(onCard));
    EXPECT_FALSE(orphan.cardsHost()->takesPoint(QPointF(5, 5)));
    owned.reset();
    EXPECT_FALSE(orphan.cardsHost()->takesPoint(onCard));
    EXPECT_TRUE(orphan.inputRegion().isEmpty());
}

TEST_F(ShieldPanelTest, ScrollMovesHolesFillsAndCardsUntilTheNextApply)
{
    const NativeShieldLayout layout = chatLayout();
    apply(layout);
    panel.scrollContent(0, -40);
    EXPECT_EQ(panel.scrollOffset(), QPointF(0, -40));
    EXPECT_EQ(panel.holes().first(), layout.holes.first().translated(0, -40));
    EXPECT_EQ(panel.fills().first(), layout.fills.first().translated(0, -40));
    EXPECT_EQ(panel.cardsHost()->geometry().topLeft(), QPoint(0, -40));
    const QRectF card = layout.cards.first().rect;
    EXPECT_TRUE(panel.takesMouse(QPointF(card.left() + 1, card.top() - 39), layout.interactiveRects()));

    apply(layout);
    EXPECT_EQ(panel.scrollOffset(), QPointF(0, 0));
    EXPECT_EQ(panel.cardsHost()->geometry(), QRect(0, 0, 520, 480));
    EXPECT_EQ(panel.holes(), layout.holes);
}

TEST_F(ShieldPanelTest, NotOpaqueHidesTheCoverButKeepsTheCards)
{
    const NativeShieldLayout layout = chatLayout();
    apply(layout, false);
    EXPECT_FALSE(panel.coverShown());
    EXPECT_FALSE(panel.opaqueCover());
    const QRegion visible = panel.visibleRegion();
    EXPECT_TRUE(visible.contains(layout.cards.first().rect.center().toPoint()));
    EXPECT_FALSE(visible.contains(layout.fills.first().topLeft().toPoint() + QPoint(1, 1)));
}

// Without a compositing manager the window shows exactly its shown region, unblended: a pixel in it that the
// panel leaves clear shows black (the corners of rounded cards and fills, say).
TEST_F(ShieldPanelTest, TheShownRegionHoldsOnlyPaintedPixels)
{
    NativeShieldLayout layout = chatLayout();
    layout.reveals.clear(); // their outline is dashed: its gaps are left to the input rule
    for (const bool opaque : {true, false}) {
        apply(layout, opaque);
        const QImage painted = panel.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(painted.size(), panel.size());
        const QRegion shown = panel.visibleRegion();
        ASSERT_FALSE(shown.isEmpty());
        int clear = 0;
        for (const QRect& rect : shown) {
            for (int y = rect.top(); y <= rect.bottom(); ++y) {
                for (int x = rect.left(); x <= rect.right(); ++x)
                    clear += qAlpha(painted.pixel(x, y)) == 0 ? 1 : 0;
            }
        }
        EXPECT_EQ(clear, 0) << (opaque ? "opaque" : "cards only");
        if (!opaque) {
            const QRectF card = layout.cards.first().rect;
            EXPECT_FALSE(shown.contains(card.topLeft().toPoint())) << "a rounded corner";
        }
    }
}

// Draws the panel the way the desktop composes it over the chat window: the chat first, the panel on top.
QImage composed(NativeShieldPanel& panel, const QImage& chat)
{
    QImage image = chat.copy();
    QPainter painter(&image);
    painter.drawImage(0, 0, panel.grab().toImage());
    return image;
}

// A stand-in for the chat client below: stripes, so every hole and every cut shows.
QImage stripedChat(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    for (int y = 0; y < size.height(); y += 20)
        painter.fillRect(0, y, size.width(), 20, (y / 20) % 2 ? QColor(232, 240, 255) : QColor(200, 220, 250));
    return image;
}

// The cover colour follows the desktop, the chat client may not: a dark cover over a light chat. A fill
// reaching past its card showed as a dark rim along the card's top and left edges; the message itself stays
// hidden wherever the card does not reach over it.
TEST_F(ShieldPanelTest, FillsShowNowhereBeyondTheirCardsButOverTheMessage)
{
    ConversationSnapshot snapshot = chatSnapshot();
    // One short message under a card wider than it, one wider than the card may become (the area is 520 wide).
    snapshot.messages = {incoming(u"再这样下去你就别干了。"_s, {230, 150, 180, 36}, {200, 140, 520, 56}),
                         incoming(u"x"_s.repeated(80), {210, 330, 506, 40}, {200, 325, 520, 50})};
    snapshot.rowFrames = {*snapshot.messages[0].rowFrame, *snapshot.messages[1].rowFrame};
    const NativeShieldLayout layout = NativeShieldLayout::build(
        snapshot, {NativeMessageDecision::softened(u"对方很着急。"_s, {}), NativeMessageDecision::pending()}, {});
    ASSERT_EQ(layout.cards.size(), 2);
    model.setSkin(Skin::neon());
    apply(layout, true, kWeComDark);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    const QImage raw = panel.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    QImage chat(raw.size(), QImage::Format_ARGB32_Premultiplied);
    chat.fill(Qt::white);
    const QImage image = composed(panel, chat);
    image.save(renderPath(QStringLiteral("panel-fills-dark-over-light")));

    const QRectF card = layout.cards[0].rect;
    const QRectF message = snapshot.messages[0].frame->translated(-kVisibleFrame.topLeft());
    // Just outside the card, where the message's fill used to reach: the chat under the card's faint shadow.
    for (const QPoint outside : {QPoint(qRound(message.center().x()), qFloor(card.top()) - 2),
                                 QPoint(qFloor(card.left()) - 2, qRound(card.center().y())),
                                 QPoint(qFloor(card.left()) - 1, qFloor(card.top()) - 1)}) {
        EXPECT_GT(image.pixelColor(outside).lightness(), 200) << outside.x() << "," << outside.y();
        EXPECT_FALSE(panel.visibleRegion().contains(outside)) << outside.x() << "," << outside.y();
    }
    // The card's corners show no cover either: just inside the bounding box, outside the rounded shape.
    const QColor corner = image.pixelColor(qCeil(card.left()), qCeil(card.top()));
    EXPECT_GT(corner.lightness(), 200) << qPrintable(corner.name());

    // The wide message: its card is narrowed, and the fill still covers the rest of the message.
    const QRectF narrowed = layout.cards[1].rect;
    const QRectF wide = snapshot.messages[1].frame->translated(-kVisibleFrame.topLeft());
    ASSERT_LT(narrowed.right(), wide.right() - 4);
    const QPoint beyond(qRound((narrowed.right() + wide.right()) / 2), qRound(wide.center().y()));
    EXPECT_EQ(raw.pixelColor(beyond), kWeComDark);
    EXPECT_TRUE(panel.visibleRegion().contains(beyond));
}

struct PanelLookCase {
    const char* name;
    bool dark;
};

class PanelLookTest : public ShieldPanelTest, public testing::WithParamInterface<PanelLookCase> {};

TEST_P(PanelLookTest, CoverHolesCardsAndOccluderAsPainted)
{
    const bool dark = GetParam().dark;
    const NativeShieldLayout layout = chatLayout();
    model.setSkin(Skin::native(dark));
    const QColor cover = dark ? kWeComDark : kWeComLight;
    apply(layout, true, cover);
    const QRectF occluder(250, 60, 160, 120);
    panel.setOccluders({occluder});
    panel.rebuildOcclusion();
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));

    const QImage raw = panel.grab().toImage();
    const QImage chat = stripedChat(raw.size());
    const QImage image = composed(panel, chat);
    image.save(renderPath(QStringLiteral("panel-%1").arg(GetParam().name)));

    // Cover over everything outside the holes; the calm message's hole is clear.
    const QPoint calm = (QPointF(260, 135) - kVisibleFrame.topLeft()).toPoint();
    EXPECT_EQ(qAlpha(raw.pixel(calm)), 0);
    EXPECT_EQ(raw.pixelColor(5, 470), cover);
    // Under the occluder nothing of the panel is painted, cover and card alike.
    const QRectF softened = layout.cards.first().rect;
    ASSERT_TRUE(softened.intersects(occluder));
    EXPECT_EQ(qAlpha(raw.pixel(QPoint(300, 100))), 0);
    // The card's own fill where it is not occluded.
    const NativeCardColors colors = NativeCardColors::of(model.skin());
    const QPoint inCard(qRound(softened.left()) + 100, qRound(softened.bottom()) - 4);
    EXPECT_LT(colorDistance(raw.pixelColor(inCard), colors.cardFill), 12);
}

INSTANTIATE_TEST_SUITE_P(Skins, PanelLookTest,
                         testing::Values(PanelLookCase{"glassLight", false}, PanelLookCase{"neon", true}),
                         [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace wexora
