#include "overlay/NativeShieldLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace wexora {
namespace {

using Decision = NativeMessageDecision;

// A measure that wraps at 13 points a character, 17.5 points a line: a fractional height shows the rounding.
double measureText(const QString& text, double width)
{
    const double perLine = std::max(1.0, std::floor(width / 13));
    return std::ceil(std::max<qsizetype>(text.size(), 1) / perLine) * 17.5;
}

ConversationMessage incoming(QString text, QRectF frame, std::optional<QRectF> row = std::nullopt)
{
    return {.direction = ConversationMessage::Direction::incoming,
            .sender = QStringLiteral("王总"),
            .text = std::move(text),
            .frame = frame,
            .rowFrame = row};
}

ConversationSnapshot snapshotOf(QList<ConversationMessage> messages, QRectF visible = {200, 100, 1000, 700},
                                QList<QRectF> rows = {})
{
    return {
        .title = QStringLiteral("项目群"), .messages = std::move(messages), .visibleFrame = visible, .rowFrames = rows};
}

NativeShieldLayout build(const ConversationSnapshot& snapshot, const QList<Decision>& decisions,
                         const QSet<QString>& revealed = {})
{
    return NativeShieldLayout::build(snapshot, decisions, revealed, measureText);
}

TEST(ShieldLayout, NoVisibleFrameGivesTheEmptyLayout)
{
    ConversationSnapshot snapshot = snapshotOf({incoming(QStringLiteral("你这方案不行"), {210, 110, 200, 30})});
    snapshot.visibleFrame.reset();
    EXPECT_EQ(build(snapshot, {Decision::pending()}), NativeShieldLayout::empty());
    EXPECT_TRUE(NativeShieldLayout::empty().interactiveRects().isEmpty());
}

TEST(ShieldLayout, ShownMessagesLeaveHolesOnlyInPanelCoordinates)
{
    const ConversationSnapshot snapshot = snapshotOf(
        {incoming(QStringLiteral("好的"), {210, 130, 100, 30}), incoming(QStringLiteral("收到"), {210, 400, 100, 30})},
        {200, 100, 1000, 700}, {{200, 120, 1000, 50}, {200, 390, 1000, 50}});
    const NativeShieldLayout layout = build(snapshot, {Decision::show(), Decision::show()});
    EXPECT_EQ(layout.holes, (QList<QRectF>{{0, 6, 1000, 78}, {0, 276, 1000, 78}}));
    EXPECT_TRUE(layout.fills.isEmpty());
    EXPECT_TRUE(layout.cards.isEmpty());
    EXPECT_TRUE(layout.reveals.isEmpty());
    EXPECT_TRUE(layout.blockedRows.isEmpty());
}

TEST(ShieldLayout, HoleMerging)
{
    struct Case {
        const char* what;
        QList<QRectF> rects;
        QList<QRectF> expected;
    };
    const Case cases[] = {
        {"nothing", {}, {}},
        {"a gap of 60 merges", {{0, 0, 100, 40}, {0, 100, 100, 40}}, {{0, 0, 100, 140}}},
        {"a gap of 61 does not", {{0, 0, 100, 40}, {0, 101, 100, 40}}, {{0, 0, 100, 40}, {0, 101, 100, 40}}},
        {"sorted by top first", {{0, 300, 100, 40}, {0, 0, 100, 40}}, {{0, 0, 100, 40}, {0, 300, 100, 40}}},
        {"overlapping rows merge into their union", {{0, 0, 100, 40}, {50, 20, 100, 40}}, {{0, 0, 150, 60}}},
        {"side by side columns stay apart",
         {{0, 0, 100, 40}, {100, 10, 100, 40}},
         {{0, 0, 100, 40}, {100, 10, 100, 40}}},
        {"a chain merges into one", {{0, 0, 100, 20}, {0, 50, 100, 20}, {0, 100, 100, 20}}, {{0, 0, 100, 120}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mergeHoleRects(c.rects), c.expected) << c.what;

    // Rows 40 points apart after growing by 14 each merge; rows 100 apart stay two holes.
    const auto rowsApart = [](double gap) {
        const ConversationSnapshot snapshot =
            snapshotOf({}, {0, 0, 800, 800}, {{0, 100, 800, 30}, {0, 130 + gap + 28, 800, 30}});
        return build(snapshot, {}).holes.size();
    };
    EXPECT_EQ(rowsApart(40), 1);
    EXPECT_EQ(rowsApart(100), 2);
}

TEST(ShieldLayout, CardGeometry)
{
    struct Case {
        const char* what;
        QRectF message; // in panel coordinates (the visible frame starts at 0, 0)
        double frameWidth;
        Decision decision;
        QRectF card;
    };
    const QString text = QStringLiteral("请尽快处理");
    const Case cases[] = {
        {"a short pending message: 56 high", {8, 100, 200, 30}, 1000, Decision::pending(), {4, 94, 300, 56}},
        {"a tall pending message: its height plus 12", {8, 100, 200, 80}, 1000, Decision::pending(), {4, 94, 300, 92}},
        {"left margin of 10", {60, 100, 200, 30}, 1000, Decision::pending(), {50, 94, 300, 56}},
        {"room enough for 300", {8, 100, 200, 30}, 400, Decision::pending(), {4, 94, 300, 56}},
        {"narrowed to the room there is", {8, 100, 200, 30}, 250, Decision::pending(), {4, 94, 230, 56}},
        {"never below 160", {8, 100, 100, 30}, 100, Decision::pending(), {4, 94, 160, 56}},
        {"follows a wide message plus 24", {8, 100, 400, 30}, 1000, Decision::pending(), {4, 94, 424, 56}},
        {"never over 600", {8, 100, 700, 30}, 1200, Decision::pending(), {4, 94, 600, 56}},
        // 5 characters fit one line of 276 points: 17.5 rounds up to 18, + 40.
        {"softened text measured", {8, 100, 200, 30}, 1000, Decision::softened(text, {}), {4, 94, 300, 58}},
        {"a notice of two lines",
         {8, 100, 200, 30},
         1000,
         Decision::notice(QString(30, QChar(u'字'))),
         {4, 94, 300, 75}},
    };
    for (const Case& c : cases) {
        const ConversationSnapshot snapshot =
            snapshotOf({incoming(QStringLiteral("你这方案不行"), c.message)}, {0, 0, c.frameWidth, 700});
        const NativeShieldLayout layout = build(snapshot, {c.decision});
        ASSERT_EQ(layout.cards.size(), 1) << c.what;
        EXPECT_EQ(layout.cards[0].rect, c.card) << c.what;
    }
}

TEST(ShieldLayout, AFoldedMessageGetsFillCardAndBlockedRow)
{
    const QString original = QStringLiteral("你这方案不行，重做");
    const QList<ToneTag> tags{ToneTag::impatient};
    // With a row frame: the blocked row is that row grown by 14 above and below.
    ConversationSnapshot snapshot = snapshotOf({incoming(original, {230, 150, 200, 30}, QRectF{200, 140, 1000, 50})});
    NativeShieldLayout layout = build(snapshot, {Decision::softened(QStringLiteral("方案需要再调整"), tags)});
    ASSERT_EQ(layout.cards.size(), 1);
    const NativeCard& card = layout.cards[0];
    EXPECT_EQ(card.kind, NativeCard::Kind::softened);
    EXPECT_EQ(card.text, QStringLiteral("方案需要再调整"));
    EXPECT_EQ(card.tags, tags);
    EXPECT_EQ(card.originalLength, original.size());
    EXPECT_EQ(layout.fills, (QList<QRectF>{{18, 41, 224, 48}, card.rect})) << "grown message area, then the card";
    EXPECT_EQ(layout.blockedRows, (QList<QRectF>{{0, 26, 1000, 78}}));
    EXPECT_EQ(layout.interactiveRects(), (QList<QRectF>{card.rect, {18, 41, 224, 48}, card.rect, {0, 26, 1000, 78}}));

    // Without one: the full width at the fill's height, grown the same way.
    snapshot = snapshotOf({incoming(original, {230, 150, 200, 30})});
    layout = build(snapshot, {Decision::pending()});
    EXPECT_EQ(layout.blockedRows, (QList<QRectF>{{0, 27, 1000, 76}}));
    EXPECT_EQ(layout.cards[0].kind, NativeCard::Kind::pending);
    EXPECT_TRUE(layout.cards[0].text.isEmpty());
}

TEST(ShieldLayout, IdenticalMessagesGetNumberedIdsAndPeekedOnesAReveal)
{
    const ConversationMessage same = incoming(QStringLiteral("你到底会不会做"), {10, 100, 200, 30});
    ConversationMessage second = same;
    second.frame = QRectF(10, 200, 200, 30);
    ConversationMessage third = same;
    third.frame = QRectF(10, 300, 200, 30);
    const ConversationMessage other = incoming(QStringLiteral("赶紧的"), {10, 400, 200, 30});
    const ConversationSnapshot snapshot = snapshotOf({same, second, other, third}, {0, 0, 1000, 700});
    const QList<Decision> decisions(4, Decision::pending());
    const QString key = same.key();

    NativeShieldLayout layout = build(snapshot, decisions);
    ASSERT_EQ(layout.cards.size(), 4);
    EXPECT_EQ(layout.cards[0].id, key + QStringLiteral("#0"));
    EXPECT_EQ(layout.cards[1].id, key + QStringLiteral("#1"));
    EXPECT_EQ(layout.cards[2].id, other.key() + QStringLiteral("#0"));
    EXPECT_EQ(layout.cards[3].id, key + QStringLiteral("#2"));

    // A peeked key shows every message of it through its hole: reveals only, nothing folded.
    layout = build(snapshot, decisions, {key});
    ASSERT_EQ(layout.reveals.size(), 3);
    EXPECT_EQ(layout.reveals[1].id, key + QStringLiteral("#1"));
    EXPECT_EQ(layout.reveals[0].outline, QRectF(2, 94, 216, 42));
    EXPECT_EQ(layout.reveals[0].tab, QRectF(2, 138, 210, 24));
    ASSERT_EQ(layout.cards.size(), 1);
    EXPECT_EQ(layout.cards[0].id, other.key() + QStringLiteral("#0"));
    EXPECT_EQ(layout.fills.size(), 2);
    EXPECT_EQ(layout.blockedRows.size(), 1);
    EXPECT_EQ(layout.interactiveRects().first(), layout.cards[0].rect);
    EXPECT_EQ(layout.interactiveRects()[1], layout.reveals[0].tab);
}

TEST(ShieldLayout, MessagesBeyondTheDecisionsOrWithoutFramesAreSkipped)
{
    ConversationMessage frameless = incoming(QStringLiteral("你这方案不行"), {});
    frameless.frame.reset();
    const ConversationSnapshot snapshot = snapshotOf({frameless, incoming(QStringLiteral("催一下"), {10, 100, 200, 30}),
                                                      incoming(QStringLiteral("再催"), {10, 200, 200, 30})},
                                                     {0, 0, 1000, 700});
    const NativeShieldLayout layout = build(snapshot, {Decision::pending(), Decision::pending()});
    ASSERT_EQ(layout.cards.size(), 1);
    EXPECT_EQ(layout.cards[0].rect.top(), 94);
    EXPECT_TRUE(build(snapshot, {}).cards.isEmpty());
}

TEST(ShieldLayout, AFailedMeasureStillGivesABoundedCard)
{
    const ConversationSnapshot snapshot =
        snapshotOf({incoming(QString(7000, QChar(u'字')), {10, 100, 200, 30})}, {0, 0, 1000, 700});
    const auto nanMeasure = [](const QString&, double) { return std::numeric_limits<double>::quiet_NaN(); };
    const auto hugeMeasure = [](const QString&, double) { return 1e12; };
    const QList<Decision> decisions{Decision::softened(QString(7000, QChar(u'字')), {})};
    EXPECT_EQ(NativeShieldLayout::build(snapshot, decisions, {}, nanMeasure).cards[0].rect.height(), 42);
    EXPECT_EQ(NativeShieldLayout::build(snapshot, decisions, {}, hugeMeasure).cards[0].rect.height(), 10040);
    EXPECT_EQ(NativeShieldLayout::build(snapshot, decisions, {}, {}).cards[0].rect.height(), 42);
}

TEST(ShieldLayout, GeometryThatIsNoNumberIsLeftOut)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    ConversationSnapshot snapshot =
        snapshotOf({incoming(QStringLiteral("催一下"), {nan, 100, 200, 30}),
                    incoming(QStringLiteral("再催"), {10, 200, 200, 30}, QRectF{0, nan, 10, 10})},
                   {0, 0, 1000, 700}, {{0, nan, 1000, 40}, {0, 190, 1000, 50}});
    NativeShieldLayout layout = build(snapshot, {Decision::pending(), Decision::pending()});
    EXPECT_EQ(layout.holes, (QList<QRectF>{{0, 176, 1000, 78}}));
    ASSERT_EQ(layout.cards.size(), 1) << "the message without a usable frame is not folded";
    EXPECT_EQ(layout.blockedRows, (QList<QRectF>{{0, 177, 1000, 76}})) << "an unusable row frame falls back";
    snapshot.visibleFrame = QRectF(0, 0, nan, 700);
    EXPECT_EQ(build(snapshot, {Decision::pending(), Decision::pending()}), NativeShieldLayout::empty());
}

TEST(SoftenedDisplayText, ChoosesPointsOrTextByLevel)
{
    struct Case {
        const char* what;
        SoftenLevel level;
        std::optional<QString> text;
        QStringList points;
        QString expected;
    };
    const Case cases[] = {
        {"points joined, blanks dropped",
         SoftenLevel::points,
         QStringLiteral("全文"),
         {QStringLiteral("  a "), QStringLiteral(" \n"), QStringLiteral("b")},
         QStringLiteral("a；b")},
        {"no points: the trimmed text", SoftenLevel::points, QStringLiteral("  全文 \n"), {}, QStringLiteral("全文")},
        {"nothing at all", SoftenLevel::points, std::nullopt, {QStringLiteral(" ")}, QString()},
        {"mid keeps the text as it is",
         SoftenLevel::mid,
         QStringLiteral(" 全文 "),
         {QStringLiteral("a")},
         QStringLiteral(" 全文 ")},
        {"light without a text falls back to points",
         SoftenLevel::light,
         std::nullopt,
         {QStringLiteral("a"), QStringLiteral(" b ")},
         QStringLiteral("a；b")},
        {"an empty text counts as none", SoftenLevel::light, QString(), {QStringLiteral("a")}, QStringLiteral("a")},
        {"mid with nothing", SoftenLevel::mid, std::nullopt, {}, QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(softenedDisplayText(c.level, c.text, c.points), c.expected) << c.what;
}

TEST(SubtractRects, CutsIntoNonOverlappingPieces)
{
    const QRectF bounds(0, 0, 100, 100);
    struct Case {
        const char* what;
        QList<QRectF> cuts;
        QList<QRectF> expected;
    };
    const Case cases[] = {
        {"no cuts", {}, {bounds}},
        {"a hole in the middle: top, bottom, left, right",
         {{40, 40, 20, 20}},
         {{0, 0, 100, 40}, {0, 60, 100, 40}, {0, 40, 40, 20}, {60, 40, 40, 20}}},
        {"a hole at the top edge gives no top piece",
         {{40, 0, 20, 20}},
         {{0, 20, 100, 80}, {0, 0, 40, 20}, {60, 0, 40, 20}}},
        {"a cut covering everything", {{-10, -10, 200, 200}}, {}},
        {"empty cuts are ignored", {{10, 10, 0, 50}, {10, 10, 50, 0}, {}}, {bounds}},
        {"a cut outside", {{200, 200, 10, 10}}, {bounds}},
        {"a cut touching the edge only", {{100, 0, 10, 100}}, {bounds}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(subtractRects(bounds, c.cuts), c.expected) << c.what;
    EXPECT_EQ(subtractRects({}, {}), (QList<QRectF>{QRectF()})) << "the bounds themselves, even when empty";
}

TEST(SubtractRects, OverlappingCutsLeaveDisjointPiecesOutsideEveryCut)
{
    const QRectF bounds(0, 0, 300, 200);
    const QList<QRectF> cuts{{50, 50, 100, 60}, {120, 80, 100, 80}, {0, 190, 300, 10}};
    const QList<QRectF> pieces = subtractRects(bounds, cuts);
    double area = 0;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        area += pieces[i].width() * pieces[i].height();
        EXPECT_TRUE(bounds.contains(pieces[i]));
        for (const QRectF& cut : cuts)
            EXPECT_FALSE(pieces[i].intersects(cut)) << i;
        for (qsizetype j = i + 1; j < pieces.size(); ++j)
            EXPECT_FALSE(pieces[i].intersects(pieces[j])) << i << " " << j;
    }
    // The union of the cuts inside the bounds: 6000 + 8000 - overlap 30 × 30 + 3000 - overlap of the band (0).
    EXPECT_DOUBLE_EQ(area, 300 * 200 - (6000 + 8000 - 900 + 3000));
}

} // namespace
} // namespace wexora
