#include "design/AgencyCard.h"
#include "design/AgencyChip.h"
#include "design/AgencyChromeCard.h"
#include "design/AgencyEditor.h"
#include "design/AgencyGlyph.h"
#include "design/AgencyLogo.h"
#include "design/AgencyNotice.h"
#include "design/AgencyProgress.h"
#include "design/AgencySegmented.h"
#include "design/AgencyTextField.h"
#include "design/AgencyThemed.h"
#include "design/BannerView.h"
#include "design/DesignScope.h"
#include "design/InfoChip.h"
#include "design/SkinSegmented.h"
#include "design/StyledButton.h"
#include "design/ToneChip.h"

#include <QtCore/QDir>
#include <QtCore/QEvent>
#include <QtGui/QInputMethodEvent>
#include <QtGui/QMouseEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>

#include <cmath>
#include <gtest/gtest.h>

namespace wexora {
namespace {

using namespace Qt::StringLiterals;

void clickAt(QWidget* widget, QPointF point)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, point.toPoint());
}

TEST(AgencySegmented, ReportsClicksAndNeverChangesTheSelectionItself)
{
    AgencySegmented control({{u"系统"_s, Symbol("circle.lefthalf.filled")}, {u"浅色"_s, {}}, {u"深色"_s, {}}}, 0);
    control.resize(control.sizeHint());
    control.show();
    QList<int> activated;
    QObject::connect(&control, &AgencySegmented::activated, [&](int index) { activated.append(index); });
    const auto rects = control.segmentRects();
    ASSERT_EQ(rects.size(), 3);
    clickAt(&control, rects[2].center());
    clickAt(&control, rects[0].center());
    EXPECT_EQ(activated, (QList<int>{2, 0}));
    EXPECT_EQ(control.selection(), 0);
    // The track pads by 3 and a segment is at least 29 high; compact narrows only the segments.
    EXPECT_EQ(rects[0].topLeft(), QPointF(3, 3));
    EXPECT_EQ(rects[0].height(), 29);
    AgencySegmented compact({{u"系统"_s, Symbol("circle.lefthalf.filled")}, {u"浅色"_s, {}}, {u"深色"_s, {}}}, 0, true);
    EXPECT_DOUBLE_EQ(rects[1].width() - compact.segmentRects()[1].width(), 8);
    EXPECT_EQ(compact.segmentRects()[0].topLeft(), QPointF(3, 3));
}

TEST(SkinSegmented, SetsTheSelectionExceptOnDisabledOptions)
{
    SkinSegmented control({u"轻"_s, u"中"_s, u"只看要点"_s}, 1, {2});
    control.resize(control.sizeHint());
    control.show();
    QList<int> changes;
    QObject::connect(&control, &SkinSegmented::selectionChanged, [&](int index) { changes.append(index); });
    const auto rects = control.segmentRects();
    clickAt(&control, rects[2].center());
    EXPECT_EQ(control.selection(), 1);
    clickAt(&control, rects[0].center());
    EXPECT_EQ(control.selection(), 0);
    EXPECT_EQ(changes, (QList<int>{0}));
}

TEST(SkinSegmented, SelectedGlassSegmentStaysReadable)
{
    EXPECT_EQ(SkinSegmented::selectedGlassInk(Skin::glassLight()), Skin::glassLight().ink);
    // Glass dark's ink is (242, 242, 247): on the white segment it takes the light preset's ink instead.
    EXPECT_EQ(SkinSegmented::selectedGlassInk(Skin::glassDark()), QColor(28, 28, 30));
}

TEST(AgencyNotice, ActionButtonOnlyWithTitleAndAction)
{
    int runs = 0;
    AgencyNotice both(u"网络断开"_s, AgencyNotice::Tone::warning, u"重试"_s, [&] { ++runs; });
    AgencyNotice titleOnly(u"网络断开"_s, AgencyNotice::Tone::warning, u"重试"_s);
    AgencyNotice actionOnly(u"网络断开"_s, AgencyNotice::Tone::danger, {}, [&] { ++runs; });
    ASSERT_NE(both.actionButton(), nullptr);
    EXPECT_EQ(both.actionButton()->style(), ButtonStyle::agencyGhost);
    EXPECT_EQ(titleOnly.actionButton(), nullptr);
    EXPECT_EQ(actionOnly.actionButton(), nullptr);
    both.actionButton()->click();
    EXPECT_EQ(runs, 1);
}

TEST(AgencyNotice, LongTextWrapsAndGrows)
{
    const QString line = u"这条消息没能安全地柔化。为了不改错意思，这次先不显示改写。"_s;
    AgencyNotice notice(line + line + line, AgencyNotice::Tone::info);
    EXPECT_GT(notice.heightForWidth(240), notice.heightForWidth(900));
}

TEST(BannerView, ButtonOnlyWithBothAndTintPerTone)
{
    DesignScope scope;
    scope.setSkin(Skin::fire());
    auto* warning = new BannerView(
        u"标题"_s, u"内容"_s, BannerView::Tone::warning, u"处理"_s, [] {}, &scope);
    auto* info = new BannerView(u"标题"_s, u"内容"_s, BannerView::Tone::info, u"处理"_s, nullptr, &scope);
    auto* danger = new BannerView(
        u"标题"_s, u"内容"_s, BannerView::Tone::danger, {}, [] {}, &scope);
    ASSERT_NE(warning->actionButton(), nullptr);
    EXPECT_EQ(warning->actionButton()->style(), ButtonStyle::skinSecondary);
    EXPECT_EQ(info->actionButton(), nullptr);
    EXPECT_EQ(danger->actionButton(), nullptr);
    EXPECT_EQ(warning->tint(), Skin::fire().warning);
    EXPECT_EQ(danger->tint(), Skin::fire().danger);
    EXPECT_EQ(info->tint(), Skin::fire().safe);
    scope.setAgencyDesign(true);
    EXPECT_EQ(warning->tint(), AgencyPalette::light().danger);
    EXPECT_EQ(info->tint(), AgencyPalette::light().success);
}

TEST(ToneAndInfoChips, SkinRules)
{
    DesignScope scope;
    auto* tone = new ToneChip(u"阴阳怪气"_s, &scope);
    auto* info = new InfoChip(u"已柔化"_s, std::nullopt, &scope);
    auto* coloured = new InfoChip(u"已柔化"_s, QColor(1, 2, 3), &scope);
    for (const Skin* skin : {&Skin::glassLight(), &Skin::softDark(), &Skin::fire(), &Skin::neon()}) {
        scope.setSkin(*skin);
        EXPECT_EQ(tone->showsDot(), skin->id == SkinID::fire);
        EXPECT_EQ(info->chipColor(), skin->safe);
        EXPECT_EQ(coloured->chipColor(), QColor(1, 2, 3));
    }
    scope.setAgencyDesign(true);
    EXPECT_EQ(info->chipColor(), AgencyPalette::light().success);
    EXPECT_EQ(coloured->chipColor(), QColor(1, 2, 3));
    scope.setSkin(Skin::fire());
    EXPECT_TRUE(tone->showsDot()) << "the tone chip keeps the skin look";
}

QImage renderOn(QWidget& widget, const QColor& backdrop)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(backdrop);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

TEST(AgencyCards, FillDefaultsToSurfaceAndTheBorderIsAlwaysStroke)
{
    const AgencyPalette& p = AgencyPalette::dark();
    const QColor fill(90, 40, 160);
    for (const bool withFill : {false, true}) {
        SCOPED_TRACE(withFill);
        DesignScope scope;
        scope.setAgencyPalette(p);
        auto* chrome = new AgencyChromeCard(12, 10, withFill ? std::optional(fill) : std::nullopt, &scope);
        auto* card = new AgencyCard(12, withFill ? std::optional(fill) : std::nullopt, &scope);
        for (QWidget* w : {static_cast<QWidget*>(chrome), static_cast<QWidget*>(card)}) {
            w->resize(120, 60);
            const QImage image = renderOn(*w, Qt::magenta);
            EXPECT_EQ(image.pixelColor(60, 30), withFill ? fill : p.surface);
            // The 1-point line covers the outermost pixel column: centred on the outline for the chrome card
            // (whose outline sits half a point in), inside the edge for the card.
            EXPECT_EQ(image.pixelColor(0, 30), p.stroke);
            EXPECT_EQ(image.pixelColor(60, 59), p.stroke);
            EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::magenta)) << "corners are rounded";
        }
    }
}

TEST(AgencyProgress, FractionClamped)
{
    EXPECT_EQ(AgencyProgress::clampedFraction(1.5), 1);
    EXPECT_EQ(AgencyProgress::clampedFraction(-0.2), 0);
    EXPECT_EQ(AgencyProgress::clampedFraction(std::nan("")), 0);
    EXPECT_EQ(AgencyProgress::clampedFraction(0.3), 0.3);
}

TEST(AgencyLogoAndGlyph, Geometry)
{
    EXPECT_DOUBLE_EQ(AgencyLogo(34).cornerRadius(), 9);
    EXPECT_DOUBLE_EQ(AgencyLogo(68).cornerRadius(), 18);
    EXPECT_EQ(AgencyLogo(30).sizeHint(), QSize(30, 30));
    AgencyGlyph glyph(Symbol("doc.text"), 40, true);
    EXPECT_EQ(glyph.sizeHint(), QSize(40, 40));
    EXPECT_DOUBLE_EQ(glyph.symbolSize(), 20);
    EXPECT_EQ(AgencyGlyph::kCornerRadius, 10);
}

TEST(AgencyTextField, ReturnSubmitsOnceAndKeepsTheText)
{
    AgencyTextField field(u"输入"_s);
    field.show();
    int submissions = 0;
    QObject::connect(&field, &AgencyTextField::submitted, [&] { ++submissions; });
    field.setText(u"你好"_s);
    QTest::keyClick(field.field(), Qt::Key_Return);
    EXPECT_EQ(submissions, 1);
    EXPECT_EQ(field.text(), u"你好"_s);
    EXPECT_GE(field.minimumHeight(), 34);
}

TEST(AgencyEditor, BordersPerState)
{
    for (const AgencyPalette* p : {&AgencyPalette::light(), &AgencyPalette::dark()}) {
        const int grey = p->isDark ? 74 : 208;
        using S = AgencyEditor::Style;
        EXPECT_EQ(AgencyEditor::borderColor(S::home, true, true, *p).alpha(), 0);
        EXPECT_EQ(AgencyEditor::borderColor(S::home, false, false, *p).alpha(), 0);
        EXPECT_EQ(AgencyEditor::borderColor(S::textarea, false, false, *p), p->stroke);
        EXPECT_EQ(AgencyEditor::borderColor(S::textarea, false, true, *p), QColor(grey, grey, grey));
        EXPECT_EQ(AgencyEditor::borderColor(S::textarea, true, false, *p), p->ink);
        EXPECT_EQ(AgencyEditor::borderColor(S::textarea, true, true, *p), p->ink);
    }
}

TEST(AgencyEditor, FocusFromOutsideAndHover)
{
    QWidget window;
    auto* editor = new AgencyEditor(u"写点什么"_s, 80, AgencyEditor::Style::textarea, &window);
    auto* other = new QLineEdit(&window);
    other->move(0, 200);
    window.show();
    QApplication::setActiveWindow(&window);
    other->setFocus();
    ASSERT_FALSE(editor->isFocused());
    QList<bool> focus;
    QObject::connect(editor, &AgencyEditor::focusedChanged, [&](bool f) { focus.append(f); });
    editor->setFocused(true);
    EXPECT_TRUE(editor->isFocused());
    other->setFocus();
    EXPECT_FALSE(editor->isFocused());
    EXPECT_EQ(focus, (QList<bool>{true, false}));
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(editor, &enter);
    EXPECT_TRUE(editor->isHovering());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(editor, &leave);
    EXPECT_FALSE(editor->isHovering());
    // Every keystroke reaches the owner.
    QStringList texts;
    QObject::connect(editor, &AgencyEditor::textChanged, [&](const QString& t) { texts.append(t); });
    editor->setFocused(true);
    QTest::keyClicks(editor->editor(), u"ab"_s);
    EXPECT_EQ(texts, (QStringList{u"a"_s, u"ab"_s}));
}

// Pixels of the editor's render, right of where a short composition ends, that differ from its own fill: the
// placeholder's glyphs when it shows.
int agencyEditorInkRightOf(AgencyEditor& editor, const QString& name)
{
    QApplication::processEvents();
    const QImage image = editor.grab().toImage();
    QDir().mkpath(QStringLiteral(WEXORA_DESIGN_RENDER_DIR));
    image.save(QStringLiteral(WEXORA_DESIGN_RENDER_DIR "/agency-editor-") + name + QStringLiteral(".png"));
    const QRgb fill = image.pixel(image.width() - 30, image.height() - 30);
    int ink = 0;
    for (int y = 4; y < 48; ++y) {
        for (int x = 70; x < image.width() - 20; ++x)
            ink += image.pixel(x, y) != fill ? 1 : 0;
    }
    return ink;
}

// An input method's composition in the empty editor hides the placeholder until it is committed or dropped.
TEST(AgencyEditor, ThePlaceholderGivesWayToAComposition)
{
    QWidget window;
    auto* editor = new AgencyEditor(u"粘贴一条需要回复的消息…"_s, 80, AgencyEditor::Style::home, &window);
    editor->resize(420, 120);
    window.resize(420, 120);
    window.show();
    QApplication::setActiveWindow(&window);
    editor->setFocused(true);
    ASSERT_GT(agencyEditorInkRightOf(*editor, u"empty"_s), 100) << "the placeholder shows in the empty editor";

    QInputMethodEvent composing(u"ni"_s, {});
    QApplication::sendEvent(editor->editor(), &composing);
    EXPECT_EQ(agencyEditorInkRightOf(*editor, u"composing"_s), 0) << "the placeholder shows under the composition";

    QInputMethodEvent dropped(QString(), {});
    QApplication::sendEvent(editor->editor(), &dropped);
    EXPECT_GT(agencyEditorInkRightOf(*editor, u"dropped"_s), 100)
        << "the placeholder does not come back once the composition is dropped";

    QInputMethodEvent composingAgain(u"nihao"_s, {});
    QApplication::sendEvent(editor->editor(), &composingAgain);
    QInputMethodEvent committed;
    committed.setCommitString(u"你"_s);
    QApplication::sendEvent(editor->editor(), &committed);
    EXPECT_EQ(editor->text(), u"你"_s);
    EXPECT_EQ(agencyEditorInkRightOf(*editor, u"committed"_s), 0);
}

TEST(AgencyChip, ClickReportsAndSelectionIsTheCallers)
{
    AgencyChip chip(u"全部"_s, false, Symbol("bolt.fill"));
    int clicks = 0;
    QObject::connect(&chip, &AgencyChip::clicked, [&] { ++clicks; });
    chip.click();
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(chip.isSelected());
    AgencyChip plain(u"全部"_s, false);
    EXPECT_LT(plain.sizeHint().width(), chip.sizeHint().width()) << "no leading gap without a symbol";
}

} // namespace
} // namespace wexora
