// The rant entry: one click runs the model's rant once, a placement moves the window only when the frame
// changed, and the button looks right in light glass and neon (rendered to PNG files).
#include "ShieldViewFixtures.h"
#include "overlay/NativeShieldModel.h"
#include "overlay/NativeShieldRantEntryPanel.h"
#include "platform/gui/ScreenCoordinates.h"

#include <QtGui/QPainter>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace wexora {
namespace {

using namespace fixtures;

// Counts the window moves and resizes a widget goes through.
class GeometryCounter : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
            ++count;
        return false;
    }
};

TEST(RantEntryTest, ClickRunsRantOnceAndNothingOnceTheModelIsGone)
{
    auto model = std::make_unique<NativeShieldModel>();
    int rants = 0;
    model->setCallbacks({.onRant = [&] { ++rants; }});
    auto panel = NativeShieldRantEntryPanel::make(*model);
    ASSERT_NE(panel->host(), nullptr);
    EXPECT_EQ(panel->host()->size(), QSize(76, 28));
    EXPECT_EQ(panel->host()->toolTip(), QStringLiteral("回击 Ctrl+Alt+J"));
    EXPECT_EQ(panel->host()->accessibleName(), QStringLiteral("回击"));
    EXPECT_TRUE(panel->excludedFromCapture());
    EXPECT_TRUE(panel->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(panel->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));

    QTest::mouseClick(panel->host(), Qt::LeftButton);
    EXPECT_EQ(rants, 1);
    model.reset();
    QTest::mouseClick(panel->host(), Qt::LeftButton);
    EXPECT_EQ(rants, 1);
}

TEST(RantEntryTest, UpdateMovesOnlyWhenTheFrameChangesAndFollowsTheSkin)
{
    NativeShieldModel model;
    auto panel = NativeShieldRantEntryPanel::make(model);
    GeometryCounter counter;
    panel->installEventFilter(&counter);
    panel->show();
    const double height = primaryScreenHeight();
    const QRectF frame(300, height - 200, 76, 28);

    panel->update(model, frame);
    EXPECT_EQ(panel->geometry(), QRect(300, 172, 76, 28));
    const int moves = counter.count;
    EXPECT_GT(moves, 0);
    panel->update(model, frame);
    EXPECT_EQ(counter.count, moves);
    EXPECT_FALSE(panel->host()->isNeon());

    model.setSkin(Skin::neon());
    panel->update(model, frame);
    EXPECT_TRUE(panel->host()->isNeon());
    EXPECT_EQ(panel->host()->skin().id, SkinID::neon);
    EXPECT_EQ(counter.count, moves);
}

// Counts the paints a widget receives.
class RantPaintCounter : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

TEST(RantEntryTest, UnchangedContentIsNotPaintedAgainAndANewSkinIs)
{
    NativeShieldModel model;
    auto panel = NativeShieldRantEntryPanel::make(model);
    const QRectF frame(200, 200, 76, 28);
    panel->update(model, frame);
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    RantPaintCounter paints;
    panel->host()->installEventFilter(&paints);
    QCoreApplication::processEvents();
    const int settled = paints.count;

    // What the stacking refresh does many times a second over a still chat.
    for (int i = 0; i < 5; ++i)
        panel->update(model, frame);
    QCoreApplication::processEvents();
    EXPECT_EQ(paints.count, settled);

    model.setSkin(Skin::neon());
    panel->update(model, frame);
    QCoreApplication::processEvents();
    EXPECT_GT(paints.count, settled);
    EXPECT_EQ(panel->host()->capsuleColor(), Skin::neon().card);
}

struct RantLookCase {
    const char* name;
    bool dark;
};

class RantEntryLookTest : public testing::TestWithParam<RantLookCase> {};

TEST_P(RantEntryLookTest, CapsuleOutlineAndLabelColours)
{
    const bool dark = GetParam().dark;
    NativeShieldModel model;
    model.setSkin(Skin::native(dark));
    auto panel = NativeShieldRantEntryPanel::make(model);
    panel->update(model, QRectF(100, 100, 76, 28));
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    const QImage entry = panel->grab().toImage();
    // Shown at four times its size over the chat's colour, so a person can judge the text.
    QImage image(entry.size() * 4, QImage::Format_ARGB32_Premultiplied);
    image.fill(dark ? QColor(30, 30, 30) : QColor(255, 255, 255));
    {
        QPainter painter(&image);
        painter.drawImage(QRect(QPoint(0, 0), image.size()), entry);
    }
    image.save(renderPath(QStringLiteral("rant-entry-%1").arg(GetParam().name)));

    const Skin& skin = model.skin();
    const QColor capsule = dark ? skin.card : skin.thornBg;
    const QColor outline = dark ? skin.border : QColor(213, 220, 238);
    const QColor label = dark ? skin.ink : skin.thornInk;
    const NativeShieldRantEntryView* view = panel->host();
    EXPECT_EQ(view->capsuleColor(), capsule);
    EXPECT_EQ(view->outlineColor(), outline);
    EXPECT_EQ(view->labelColor(), label);
    // Inside the capsule, left of the label; the outline at the top edge; the label's ink in the middle.
    EXPECT_LT(colorDistance(entry.pixelColor(14, 14), capsule), 16);
    EXPECT_EQ(qAlpha(entry.pixel(0, 0)), 0) << "the corners are clear";
    bool inked = false;
    for (int x = 24; x < 52 && !inked; ++x) {
        for (int y = 6; y < 22 && !inked; ++y)
            inked = colorDistance(entry.pixelColor(x, y), label) < 60;
    }
    EXPECT_TRUE(inked) << "the label is drawn in its colour";
}

INSTANTIATE_TEST_SUITE_P(Skins, RantEntryLookTest,
                         testing::Values(RantLookCase{"glassLight", false}, RantLookCase{"neon", true}),
                         [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace wexora
