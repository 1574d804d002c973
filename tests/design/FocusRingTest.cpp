// Keyboard use of the kit's windows: the focus shows wherever Tab takes it, in light and dark, and no control
// keeps the keyboard to itself.
#include "design/FocusRing.h"
#include "design/AgencyEditor.h"
#include "design/AgencyPalette.h"
#include "design/AgencySegmented.h"
#include "design/AgencySwitch.h"
#include "design/AgencyTextField.h"
#include "design/AgencyThemed.h"
#include "design/SkinSegmented.h"
#include "design/StyledButton.h"

#include <QtCore/QDir>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

namespace wexora {
namespace {

using namespace Qt::StringLiterals;

// A window of the kit's controls, in the order Tab visits them.
struct Controls {
    QWidget* content = new QWidget;
    StyledButton* button = new StyledButton(u"保存偏好"_s, ButtonStyle::agencyPrimary);
    AgencyEditor* editor = new AgencyEditor(u"粘贴一条需要回复的消息…"_s, 60, AgencyEditor::Style::home);
    AgencySegmented* segmented = new AgencySegmented(
        {{u"回复消息"_s, std::nullopt}, {u"调整表达"_s, std::nullopt}, {u"看清事情"_s, std::nullopt}}, 0);
    AgencySwitch* toggle = new AgencySwitch;
    AgencyTextField* field = new AgencyTextField(u"补充一条边界"_s);
    SkinSegmented* levels = new SkinSegmented({u"轻"_s, u"中"_s, u"只看要点"_s}, 1, {0});
    StyledButton* last = new StyledButton(u"清除偏好"_s, ButtonStyle::agencySecondary);

    Controls()
    {
        auto* layout = new QVBoxLayout(content);
        layout->setContentsMargins(24, 24, 24, 24);
        layout->setSpacing(16);
        for (QWidget* w : std::initializer_list<QWidget*>{button, editor, segmented, toggle, field, levels, last})
            layout->addWidget(w, 0, Qt::AlignLeft);
        editor->setMinimumWidth(320);
        field->setMinimumWidth(320);
    }
};

class FocusRingTest : public testing::TestWithParam<AgencyAppearance> {
protected:
    void SetUp() override
    {
        window.resize(420, 520);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    const AgencyPalette& palette() const
    {
        return GetParam() == AgencyAppearance::dark ? AgencyPalette::dark() : AgencyPalette::light();
    }

    void tab(Qt::KeyboardModifiers modifiers = {})
    {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_Tab, modifiers);
    }

    // The ring as painted, at the middle of its top edge.
    QColor ringPixel()
    {
        const QImage image = window.grab().toImage();
        const QRect ring = focusRing.ringGeometry();
        return image.pixelColor(ring.center().x(), ring.top());
    }

    void save(const QString& name)
    {
        const QString dir = QStringLiteral(WEXORA_DESIGN_RENDER_DIR);
        QDir().mkpath(dir);
        window.grab().save(dir + u"/focus-"_s + name + u".png"_s);
    }

    FocusRing focusRing;
    Controls controls;
    AgencyThemed window{GetParam(), controls.content};
};

TEST_P(FocusRingTest, TabShowsTheFocusOnEveryControlAndTextFieldsShowTheirOwn)
{
    const QString scheme = GetParam() == AgencyAppearance::dark ? u"dark"_s : u"light"_s;
    controls.button->setFocus(Qt::TabFocusReason);
    struct Stop {
        QWidget* widget;
        bool ring;
    };
    const QList<Stop> stops{{controls.button, true},
                            {controls.editor->editor(), false},
                            {controls.segmented, true},
                            {controls.toggle, true},
                            {controls.field->findChild<QLineEdit*>(), false},
                            {controls.levels, true},
                            {controls.last, true}};
    for (qsizetype i = 0; i < stops.size(); ++i) {
        const Stop& stop = stops[i];
        ASSERT_TRUE(QTest::qWaitFor([&] { return stop.widget->hasFocus(); }))
            << "stop " << i
            << " has not the focus: " << qPrintable(QApplication::focusWidget()->metaObject()->className());
        EXPECT_EQ(focusRing.isShown(), stop.ring) << "stop " << i;
        if (stop.ring) {
            const QRect around(stop.widget->mapTo(&window, QPoint(0, 0)), stop.widget->size());
            EXPECT_EQ(focusRing.ringGeometry(), around.adjusted(-3, -3, 3, 3)) << "stop " << i;
            EXPECT_EQ(ringPixel(), palette().focus) << "stop " << i;
        }
        if (i == 2)
            save(u"segmented-"_s + scheme);
        tab();
    }
    // Backwards too: out of the last control into the one before it.
    tab(Qt::ShiftModifier);
    tab(Qt::ShiftModifier);
    EXPECT_TRUE(controls.levels->hasFocus());
}

TEST_P(FocusRingTest, AClickSaysWhereTheFocusWentAndTheNextTabShowsItAgain)
{
    controls.button->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(focusRing.isShown());
    QTest::mouseClick(controls.segmented, Qt::LeftButton, {}, QPoint(8, 8));
    ASSERT_TRUE(controls.segmented->hasFocus());
    EXPECT_FALSE(focusRing.isShown());
    tab();
    ASSERT_TRUE(controls.toggle->hasFocus());
    EXPECT_TRUE(focusRing.isShown());
    EXPECT_EQ(focusRing.target(), controls.toggle);
}

TEST_P(FocusRingTest, TheRingFollowsItsControlAndTheSchemeAndStaysInsideWhatShows)
{
    controls.segmented->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(focusRing.isShown());
    controls.content->layout()->setContentsMargins(60, 24, 24, 24);
    QCoreApplication::sendPostedEvents();
    QApplication::processEvents();
    EXPECT_EQ(focusRing.ringGeometry().left(), controls.segmented->mapTo(&window, QPoint(0, 0)).x() - 3);
    // The other scheme: the ring is painted in its palette's focus colour.
    const bool dark = GetParam() == AgencyAppearance::dark;
    window.setAppearance(dark ? AgencyAppearance::light : AgencyAppearance::dark);
    QApplication::processEvents();
    EXPECT_EQ(ringPixel(), (dark ? AgencyPalette::light() : AgencyPalette::dark()).focus);
    window.setAppearance(GetParam());

    // A control scrolled half out of a scroll area's view: the ring stays within the view.
    auto* scroll = new QScrollArea;
    auto* inner = new QWidget;
    inner->resize(300, 600);
    auto* far = new StyledButton(u"导出数据"_s, ButtonStyle::agencySecondary, inner);
    far->move(20, 180);
    scroll->setWidget(inner);
    scroll->setFixedSize(340, 200);
    controls.content->layout()->addWidget(scroll);
    QApplication::processEvents();
    far->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(focusRing.isShown());
    const QRect view(scroll->viewport()->mapTo(&window, QPoint(0, 0)), scroll->viewport()->size());
    EXPECT_TRUE(view.contains(focusRing.ringGeometry())) << "ring past the view";
    // Gone with its control: the focus moves on, and the ring with it.
    far->hide();
    EXPECT_NE(focusRing.target(), far);
    EXPECT_TRUE(!focusRing.isShown() || (focusRing.target()->isVisible() && focusRing.target()->hasFocus()));
}

// The message and reply editor: a tab character means nothing in a chat message, so Tab leaves the editor
// instead of trapping the keyboard in it.
TEST_P(FocusRingTest, TabLeavesTheEditorWithoutATabCharacter)
{
    controls.editor->setFocused(true);
    ASSERT_TRUE(controls.editor->editor()->hasFocus());
    QTest::keyClicks(controls.editor->editor(), u"ok"_s);
    QTest::keyClick(controls.editor->editor(), Qt::Key_Tab);
    EXPECT_EQ(controls.editor->text(), u"ok"_s);
    EXPECT_TRUE(controls.segmented->hasFocus());
    QTest::keyClick(controls.segmented, Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_TRUE(controls.editor->editor()->hasFocus());
    // A pasted text keeps its tabs.
    controls.editor->setText(u"a\tb"_s);
    EXPECT_EQ(controls.editor->text(), u"a\tb"_s);
}

TEST_P(FocusRingTest, ArrowKeysChooseASegmentPastTheDisabledOnes)
{
    QSignalSpy activated(controls.segmented, &AgencySegmented::activated);
    controls.segmented->setFocus(Qt::TabFocusReason);
    QTest::keyClick(controls.segmented, Qt::Key_Right);
    ASSERT_EQ(activated.size(), 1);
    EXPECT_EQ(activated[0][0].toInt(), 1);
    QTest::keyClick(controls.segmented, Qt::Key_Left);
    EXPECT_EQ(activated.size(), 1) << "the first segment is chosen already";

    QSignalSpy changed(controls.levels, &SkinSegmented::selectionChanged);
    controls.levels->setFocus(Qt::TabFocusReason);
    QTest::keyClick(controls.levels, Qt::Key_Left); // 轻 is disabled
    EXPECT_TRUE(changed.isEmpty());
    EXPECT_EQ(controls.levels->selection(), 1);
    QTest::keyClick(controls.levels, Qt::Key_Right);
    EXPECT_EQ(controls.levels->selection(), 2);
    ASSERT_EQ(changed.size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Schemes, FocusRingTest, testing::Values(AgencyAppearance::light, AgencyAppearance::dark),
                         [](const auto& row) {
                             return std::string(row.param == AgencyAppearance::dark ? "dark" : "light");
                         });

} // namespace
} // namespace wexora
