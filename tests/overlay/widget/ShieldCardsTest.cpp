// The cards drawn over the cover: one view per card id that survives layout changes, the "查看" and "合上"
// actions reported through the model, text that is never cut short or read as markup, and the look of every
// card kind in light glass and neon, rendered to PNG files.
#include "ShieldViewFixtures.h"
#include "doubles/ManualClock.h"
#include "overlay/NativeCardView.h"
#include "overlay/NativeCardsView.h"
#include "overlay/NativeShieldModel.h"

#include <QtGui/QPainter>
#include <QtGui/QTextDocument>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace wexora {
namespace {

using namespace fixtures;

class CardsTest : public testing::Test {
protected:
    void SetUp() override
    {
        model.setCallbacks({.onPeek = [this](const QString& id) { peeked.append(id); },
                            .onFold = [this](const QString& id) { folded.append(id); }});
        view.resize(520, 480);
    }

    void showView()
    {
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }

    ManualClock clock;
    NativeShieldModel model;
    NativeCardsView view{model, clock};
    QStringList peeked;
    QStringList folded;
};

TEST_F(CardsTest, EmptyLayoutDrawsNothing)
{
    showView();
    const QImage image = view.grab().toImage();
    EXPECT_EQ(view.cardCount(), 0);
    for (int y = 0; y < image.height(); y += 7) {
        for (int x = 0; x < image.width(); x += 7)
            ASSERT_EQ(qAlpha(image.pixel(x, y)), 0) << x << "," << y;
    }
}

TEST_F(CardsTest, PeekFoldAndOutlineClicks)
{
    const NativeShieldLayout layout = chatLayout();
    model.setLayout(layout);
    showView();
    const NativeCard& softened = layout.cards.first();
    ASSERT_EQ(softened.kind, NativeCard::Kind::softened);
    NativeCardView* card = view.cardView(softened.id);
    ASSERT_NE(card, nullptr);

    QTest::mouseClick(card->peekButton(), Qt::LeftButton);
    EXPECT_EQ(peeked, QStringList{softened.id});

    const NativeReveal& reveal = layout.reveals.first();
    NativeFoldTab* tab = view.foldTab(reveal.id);
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->geometry().topLeft(), reveal.tab.topLeft().toPoint());
    EXPECT_EQ(tab->height(), qRound(reveal.tab.height()));
    QTest::mouseClick(tab, Qt::LeftButton);
    EXPECT_EQ(folded, QStringList{reveal.id});

    // The dashed outline and the card body take no action.
    QTest::mouseClick(&view, Qt::LeftButton, {}, reveal.outline.topLeft().toPoint() + QPoint(1, 1));
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(20, card->height() - 4));
    EXPECT_EQ(peeked.size(), 1);
    EXPECT_EQ(folded.size(), 1);
}

TEST_F(CardsTest, PendingCardHasNoPeekAndNoText)
{
    const NativeShieldLayout layout = chatLayout();
    model.setLayout(layout);
    showView();
    const auto pending = std::ranges::find(layout.cards, NativeCard::Kind::pending, &NativeCard::kind);
    ASSERT_NE(pending, layout.cards.end());
    NativeCardView* card = view.cardView(pending->id);
    ASSERT_NE(card, nullptr);
    EXPECT_FALSE(card->peekButton()->isVisible());
    EXPECT_FALSE(card->textLabel()->isVisible());
    // The scan runs while the pending card is on screen, and stops when it gets its outcome.
    EXPECT_TRUE(card->scanClock().isRunning());
    NativeShieldLayout done = layout;
    auto& resolved = done.cards[pending - layout.cards.begin()];
    resolved.kind = NativeCard::Kind::softened;
    resolved.text = QStringLiteral("对方希望今天拿到报表。");
    model.setLayout(done);
    EXPECT_EQ(view.cardView(pending->id), card);
    EXPECT_FALSE(card->scanClock().isRunning());
    EXPECT_TRUE(card->peekButton()->isVisible());
    EXPECT_EQ(card->textLabel()->text(), resolved.text);
}

TEST_F(CardsTest, CardsKeepTheirViewByIdAndFollowNewRectangles)
{
    NativeShieldLayout layout = chatLayout();
    model.setLayout(layout);
    const QString first = layout.cards[0].id;
    const QString second = layout.cards[1].id;
    NativeCardView* kept = view.cardView(second);
    ASSERT_NE(kept, nullptr);

    layout.cards.removeFirst();
    layout.cards.first().rect.translate(0, -30);
    model.setLayout(layout);

    EXPECT_EQ(view.cardView(first), nullptr);
    EXPECT_EQ(view.cardView(second), kept);
    EXPECT_EQ(kept->geometry(), layout.cards.first().rect.toRect());
    EXPECT_EQ(view.cardCount(), layout.cards.size());
}

TEST_F(CardsTest, IdenticalMessagesGiveIndependentCards)
{
    ConversationSnapshot snapshot = chatSnapshot();
    const ConversationMessage thorn = snapshot.messages[1];
    ConversationMessage again = thorn;
    again.frame = thorn.frame->translated(0, 160);
    again.rowFrame = thorn.rowFrame->translated(0, 160);
    snapshot.messages = {thorn, again};
    const auto decision = NativeMessageDecision::softened(QStringLiteral("对方在催报表。"), {});
    model.setLayout(NativeShieldLayout::build(snapshot, {decision, decision}, {}));
    showView();

    const QString key = thorn.key();
    NativeCardView* a = view.cardView(key + QStringLiteral("#0"));
    NativeCardView* b = view.cardView(key + QStringLiteral("#1"));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    QTest::mouseClick(b->peekButton(), Qt::LeftButton);
    EXPECT_EQ(peeked, QStringList{key + QStringLiteral("#1")});
}

TEST_F(CardsTest, CardsWithImpossibleFramesAreHiddenNotDrawn)
{
    NativeShieldLayout layout = chatLayout();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    layout.cards[0].rect = QRectF(nan, 10, 300, 60);
    layout.cards[1].rect = QRectF(10, 1e12, 300, 60);
    layout.reveals[0].tab = QRectF(10, 10, std::numeric_limits<double>::infinity(), 24);
    model.setLayout(layout);
    showView();
    view.grab();
    EXPECT_FALSE(view.cardView(layout.cards[0].id)->isVisible());
    EXPECT_FALSE(view.cardView(layout.cards[1].id)->isVisible());
    EXPECT_TRUE(view.cardView(layout.cards[2].id)->isVisible());
    EXPECT_FALSE(view.foldTab(layout.reveals[0].id)->isVisible());

    // A later read with sound frames brings them back.
    model.setLayout(chatLayout());
    EXPECT_TRUE(view.cardView(layout.cards[0].id)->isVisible());
    EXPECT_TRUE(view.foldTab(layout.reveals[0].id)->isVisible());
}

// The card's height comes from the layout's measure; the label inside must fit it whatever the text.
TEST_F(CardsTest, TextFitsTheCardTheLayoutMeasured)
{
    const QStringList texts = {
        QStringLiteral(
            "对方希望你尽快提交拖延三天的季度报表，语气比较急。对方希望你尽快提交拖延三天的季度报表，语气比较急。"
            "对方希望你尽快提交拖延三天的季度报表，语气比较急。"),
        QStringLiteral("第一行\n第二行\n\n第四行"),
        QStringLiteral("Averyveryverylongwordwithoutanyspacesthatmustwrapsomewhereinsidethecardbody"),
        QStringLiteral("<b>不是粗体</b> &amp; 原样显示"),
    };
    const double width = 300;
    QList<NativeCard> cards;
    for (int i = 0; i < texts.size(); ++i) {
        const double measured = systemCardTextMeasure()(texts[i], width - 24);
        const double height = std::ceil(measured) + 2 + 38;
        cards.append({.id = QStringLiteral("t#%1").arg(i),
                      .kind = NativeCard::Kind::softened,
                      .text = texts[i],
                      .rect = QRectF(10, 10 + 160 * i, width, height)});
    }
    NativeShieldLayout layout;
    layout.cards = cards;
    view.resize(400, 700);
    model.setLayout(layout);
    showView();
    for (const NativeCard& c : cards) {
        NativeCardView* card = view.cardView(c.id);
        ASSERT_NE(card, nullptr);
        NativeCardText* label = card->textLabel();
        EXPECT_EQ(label->text(), c.text) << "shown as read";
        EXPECT_FALSE(label->document()->toPlainText().isEmpty());
        // No line is wider than the card's text column: a long word wraps inside itself.
        EXPECT_LE(label->document()->idealWidth(), label->width() + 0.5) << c.id.toStdString();
        EXPECT_LE(label->geometry().bottom(), card->height() - 1) << c.id.toStdString();
        EXPECT_GE(label->height(), label->heightForWidth(label->width()));
    }
    view.grab().save(renderPath(QStringLiteral("cards-long-texts")));
}

struct CardLookCase {
    const char* name;
    bool dark;
};

class CardLookTest : public CardsTest, public testing::WithParamInterface<CardLookCase> {};

// Every card kind and a peeked message, on a plain backdrop of the chat's colour.
TEST_P(CardLookTest, EveryCardKindAsDrawn)
{
    const bool dark = GetParam().dark;
    const Skin skin = Skin::native(dark);
    model.setSkin(skin);
    const NativeShieldLayout layout = chatLayout();
    model.setLayout(layout);
    showView();
    // A scan beam half way through its sweep.
    clock.advanceSeconds(0.7);
    for (const NativeCard& c : layout.cards)
        view.cardView(c.id)->scanClock().tick();

    const QImage cards = view.grab().toImage();
    QImage image(cards.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(dark ? QColor(30, 30, 30) : QColor(255, 255, 255));
    QPainter(&image).drawImage(0, 0, cards);
    image.save(renderPath(QStringLiteral("cards-%1").arg(GetParam().name)));

    const NativeCardColors colors = NativeCardColors::of(skin);
    for (const NativeCard& c : layout.cards) {
        SCOPED_TRACE(c.id.toStdString());
        const QRect r = c.rect.toRect();
        // Fill inside, border on the edge.
        EXPECT_LT(colorDistance(cards.pixelColor(r.right() - 20, r.bottom() - 3), colors.cardFill), 12);
        EXPECT_LT(colorDistance(cards.pixelColor(r.center().x(), r.top()), colors.cardBorder), 40);
        // The accent bar: neon softened cards only.
        const bool accent = dark && c.kind == NativeCard::Kind::softened;
        const QColor barPixel = cards.pixelColor(r.left() + 1, r.center().y());
        EXPECT_EQ(colorDistance(barPixel, skin.accent) < 40, accent) << barPixel.name().toStdString();
        NativeCardView* view = this->view.cardView(c.id);
        if (c.kind == NativeCard::Kind::pending) {
            // The placeholder bar is 55 % of the card wide and 8 points tall.
            const int barEnd = r.left() + 12 + qRound(0.55 * r.width());
            EXPECT_GT(colorDistance(cards.pixelColor(barEnd - 3, r.top() + 34), colors.cardFill), 8);
            EXPECT_LT(colorDistance(cards.pixelColor(barEnd + 3, r.top() + 34), colors.cardFill), 8);
        } else {
            NativeCardText* label = view->textLabel();
            const QColor ink = c.kind == NativeCard::Kind::softened ? skin.ink : skin.secondary;
            EXPECT_EQ(label->palette().color(QPalette::WindowText), ink);
            EXPECT_EQ(view->peekButton()->toolTip(), QStringLiteral("查看原消息"));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Skins, CardLookTest,
                         testing::Values(CardLookCase{"glassLight", false}, CardLookCase{"neon", true}),
                         [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace wexora
