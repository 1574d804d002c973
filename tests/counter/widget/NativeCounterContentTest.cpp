#include "CounterFixture.h"

#include "counter/CounterChip.h"
#include "counter/CounterOverlayPanel.h"
#include "counter/NativeCounterContent.h"
#include "design/StyledButton.h"
#include "session/unit/GatedCounterService.h"
#include "support/RunTask.h"

#include <QtCore/QDir>
#include <QtGui/QImage>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>

#include <gtest/gtest.h>

namespace wexora {
namespace {

using Mode = NativeCounterController::Mode;
using Phase = CounterSession::Phase;

// The controller over a service that answers when told, with its panel's content shown at the width the
// panel gets over a 880-wide composer.
struct ContentFixture {
    std::shared_ptr<GatedCounterService> service = std::make_shared<GatedCounterService>();
    CounterFixture f;

    ContentFixture()
    {
        f.controller->setService(service);
        f.open();
    }
    NativeCounterController& controller() { return *f.controller; }
    NativeCounterContent& content() { return f.controller->panel()->content(); }
    template <typename T = QWidget>
    T* find(const QString& name)
    {
        return content().findChild<T*>(name);
    }
    bool shown(const QString& name)
    {
        QWidget* widget = find(name);
        return widget && widget->isVisibleTo(&content());
    }
    void answer(const QString& text, std::optional<QString> stance = std::nullopt)
    {
        service->answer(service->calls() - 1, CounterReply{.text = text, .stance = std::move(stance)});
        EXPECT_TRUE(waitUntil([&] { return controller().counter().phase() != Phase::loading; }));
        controller().layoutPanel();
    }
    void failAll()
    {
        for (int i = 0; i < service->calls(); ++i) {
            if (service->waiting(i))
                service->fail(i);
        }
        (void)waitUntil([&] { return controller().counter().phase() != Phase::loading; });
    }
    ~ContentFixture() { failAll(); }

    // Writes the panel as it is shown into the build folder.
    void render(const QString& name)
    {
        controller().layoutPanel();
        // Let the window take its new size as a display would before it is drawn.
        (void)waitUntil([] { return false; }, std::chrono::milliseconds(30));
        QDir().mkpath(QStringLiteral(WEXORA_COUNTER_RENDER_DIR));
        CounterOverlayPanel* panel = controller().panel();
        ASSERT_TRUE(panel);
        QImage image(panel->size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(QColor(0xe9, 0xec, 0xf0));
        panel->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        EXPECT_TRUE(image.save(QStringLiteral(WEXORA_COUNTER_RENDER_DIR "/") + name + QStringLiteral(".png")));
    }
};

TEST(NativeCounterContent, WhileLoadingTheActionChipsWaitAndTheFillButtonIsOff)
{
    ContentFixture c;
    EXPECT_TRUE(c.shown(QStringLiteral("loading")));
    EXPECT_FALSE(c.shown(QStringLiteral("draft")));
    EXPECT_FALSE(c.find<CounterChip>(QStringLiteral("soften"))->isEnabled());
    EXPECT_FALSE(c.find<CounterChip>(QStringLiteral("sharpen"))->isEnabled());
    EXPECT_FALSE(c.find<CounterChip>(QStringLiteral("rephrase"))->isEnabled());
    EXPECT_TRUE(c.find<CounterChip>(QStringLiteral("style-evidence"))->isEnabled());
    EXPECT_TRUE(c.find<CounterChip>(QStringLiteral("style-soul"))->isSelected());
    EXPECT_FALSE(c.find<StyledButton>(QStringLiteral("fill"))->isEnabled());
    EXPECT_EQ(c.find<QLabel>(QStringLiteral("modeText"))->text(), QStringLiteral("按你写的意思润色"));
    EXPECT_EQ(c.find<QLabel>(QStringLiteral("context"))->text(), QStringLiteral("针对王经理的最新一条"));
    c.render(QStringLiteral("counter-loading"));

    // Another style while loading starts a new request that supersedes the running one.
    c.find<CounterChip>(QStringLiteral("style-antiPUA"))->click();
    EXPECT_EQ(c.service->calls(), 2);
    EXPECT_EQ(c.service->lastRequest().style, CounterStyle::antiPUA);
}

TEST(NativeCounterContent, AReadyDraftShowsItsStanceAndTheFillKey)
{
    ContentFixture c;
    c.answer(QStringLiteral("进度周四同步过，你指的是哪一部分？我可以今天补一版时间表。"),
             QStringLiteral("先确认范围"));
    EXPECT_TRUE(c.shown(QStringLiteral("draft")));
    EXPECT_EQ(c.find<QLabel>(QStringLiteral("tip"))->text(), QStringLiteral("立场没变：先确认范围"));
    auto* fill = c.find<StyledButton>(QStringLiteral("fill"));
    EXPECT_TRUE(fill->isEnabled());
    EXPECT_EQ(fill->text(), QStringLiteral("填入输入框  Ctrl+Alt+↩"));
    EXPECT_FALSE(c.shown(QStringLiteral("sharpWarning")));
    c.render(QStringLiteral("counter-ready"));

    // The next version keeps style and edge and asks for variant 1.
    c.find<CounterChip>(QStringLiteral("rephrase"))->click();
    EXPECT_EQ(c.service->lastRequest().variant, 1);
    EXPECT_EQ(c.service->lastRequest().style, CounterStyle::soul);
    EXPECT_EQ(c.find<QLabel>(QStringLiteral("tip"))->text(), QStringLiteral("立场没变：先确认范围"))
        << "the tip follows the previous result while loading";
}

TEST(NativeCounterContent, BlanksAreFilledInEverywhereAndABlankEntryChangesNothing)
{
    ContentFixture c;
    c.answer(QStringLiteral("【待补：日期】之前我发你，【待补：日期】下午再对一遍。你是不是脑子有病"));
    NativeCounterContent& content = c.content();
    EXPECT_EQ(content.placeholderRows(), QStringList{QStringLiteral("日期")});
    EXPECT_EQ(content.fillTitle(), QStringLiteral("还有 1 处待补")) << "blanks count before the red line";
    EXPECT_FALSE(c.find<StyledButton>(QStringLiteral("fill"))->isEnabled());
    EXPECT_TRUE(c.shown(QStringLiteral("redLine")));
    EXPECT_EQ(c.find<QLabel>(QStringLiteral("redLine"))->text(),
              QStringLiteral("「你是不是脑子有病」越线了：人身攻击"));
    EXPECT_TRUE(c.controller().panel()->allowsKey());
    c.render(QStringLiteral("counter-blanks-and-red-line"));

    auto* field = c.find<QLineEdit>(QStringLiteral("entry:日期"));
    ASSERT_TRUE(field);
    EXPECT_EQ(field->placeholderText(), QStringLiteral("填上才能填入 · 填完光标会还给企业微信"));
    content.setEntry(QStringLiteral("日期"), QStringLiteral("   "));
    c.find<CounterChip>(QStringLiteral("apply:日期"))->click();
    EXPECT_TRUE(content.fills().contains(QStringLiteral("日期"))) << "a blank entry stays";
    EXPECT_EQ(content.placeholderRows().size(), 1);

    content.setEntry(QStringLiteral("日期"), QStringLiteral("周四"));
    content.applyEntry(QStringLiteral("日期"));
    EXPECT_EQ(c.controller().counter().text(), QStringLiteral("周四之前我发你，周四下午再对一遍。你是不是脑子有病"));
    EXPECT_TRUE(content.placeholderRows().isEmpty());
    EXPECT_FALSE(content.fills().contains(QStringLiteral("日期")));
    EXPECT_EQ(content.fillTitle(), QStringLiteral("先处理红线"));

    c.find<CounterChip>(QStringLiteral("stripRedLines"))->click();
    EXPECT_EQ(c.controller().counter().text(), QStringLiteral("周四之前我发你，周四下午再对一遍。"));
    EXPECT_TRUE(c.controller().canFill());
    EXPECT_FALSE(c.shown(QStringLiteral("redLine")));
}

TEST(NativeCounterContent, AFailureOffersARetryAndASharpDraftWarns)
{
    ContentFixture c;
    c.failAll();
    c.controller().layoutPanel();
    EXPECT_TRUE(c.shown(QStringLiteral("failed")));
    EXPECT_EQ(c.content().fillTitle(), QStringLiteral("填入输入框"));
    EXPECT_FALSE(c.find<StyledButton>(QStringLiteral("fill"))->isEnabled());
    c.render(QStringLiteral("counter-failed"));

    c.find<CounterChip>(QStringLiteral("retry"))->click();
    EXPECT_EQ(c.service->calls(), 2);
    c.find<CounterChip>(QStringLiteral("sharpen"))->isEnabled();
    c.answer(QStringLiteral("第二版"));
    c.find<CounterChip>(QStringLiteral("sharpen"))->click();
    EXPECT_FALSE(c.shown(QStringLiteral("sharpWarning"))) << "not while loading";
    c.answer(QStringLiteral("这件事你得给我一个明确的交代，周四前我要看到结论。"));
    EXPECT_TRUE(c.shown(QStringLiteral("sharpWarning")));
    EXPECT_FALSE(c.find<CounterChip>(QStringLiteral("sharpen"))->isEnabled());
    c.render(QStringLiteral("counter-sharp"));
}

TEST(NativeCounterContent, TheFilledStripNamesTheStyleAndTheClient)
{
    ContentFixture c;
    c.answer(QStringLiteral("进度周四同步过，你指的是哪一部分？"));
    c.controller().fill();
    ASSERT_EQ(c.controller().mode(), Mode::filled);
    EXPECT_TRUE(c.content().isFilledStripShown());
    EXPECT_EQ(c.find<QLabel>(QStringLiteral("filledTitle"))->text(), QStringLiteral("已填入输入框 · 直击拷问"));
    EXPECT_EQ(c.find<QLabel>(QStringLiteral("filledHint"))->text(),
              QStringLiteral("回车发送；输入框里可以继续改。发错了用企业微信自带的撤回"));
    EXPECT_EQ(c.controller().panel()->height(), 4 + 44 + 4);
    c.render(QStringLiteral("counter-filled"));
}

TEST(NativeCounterContent, ThePanelsOwnCloseButtonsCloseIt)
{
    for (const QString& button : {QStringLiteral("close"), QStringLiteral("dismiss"), QStringLiteral("restore")}) {
        ContentFixture c;
        c.answer(QStringLiteral("进度周四同步过，你指的是哪一部分？"));
        if (button != QStringLiteral("close"))
            c.controller().fill();
        QPointer<CounterOverlayPanel> panel = c.controller().panel();
        ASSERT_TRUE(panel);
        c.find<QPushButton>(button)->click();
        EXPECT_EQ(c.controller().mode(), Mode::hidden) << button.toStdString();
        EXPECT_FALSE(c.controller().panel());
        EXPECT_TRUE(waitUntil([&] { return panel.isNull(); })) << "the window goes once the click returned";
    }
}

TEST(NativeCounterContent, TheDarkSkinAndANoteRender)
{
    ContentFixture c;
    // No composer found: the panel sits over where the window's composer probably is.
    c.f.controller->setTarget(NativeIMApp::wecom, std::nullopt, nullptr, QString());
    c.f.controller->open(QStringLiteral("项目群"), CounterFixture::context(), QString(),
                         Skin::preset(SkinID::neon, ColorScheme::dark), CounterStyle::evidence, std::nullopt);
    c.answer(QStringLiteral("收到。这个节点我记一下，周四之前把【待补：交付物】发你确认。"));
    EXPECT_EQ(c.controller().note(), NativeCounterController::kNoComposerNote);
    EXPECT_TRUE(c.shown(QStringLiteral("note")));
    EXPECT_EQ(c.find<QLabel>(QStringLiteral("modeText"))->text(), QStringLiteral("输入框是空的 · 帮你写"));
    ASSERT_TRUE(c.controller().panel()->isVisible());
    c.render(QStringLiteral("counter-neon-note"));
}

} // namespace
} // namespace wexora

namespace wexora {
namespace {

// The adjust row keeps one line while it fits and otherwise puts the styles on a sideways-scrolling strip of
// their own, 32 high, with the edge controls on the line below; the panel grows by that line.
TEST(NativeCounterContent, TheAdjustRowWrapsToTwoLinesWhenItDoesNotFit)
{
    ContentFixture c;
    c.answer(QStringLiteral("进度周四同步过，你指的是哪一部分？"));
    CounterAdjustRow* row = c.content().adjustRow();
    ASSERT_NE(row, nullptr);
    auto* soften = c.find<CounterChip>(QStringLiteral("soften"));
    auto* firstStyle = c.find<CounterChip>(QStringLiteral("style-evidence"));
    auto* lastStyle = c.find<CounterChip>(QStringLiteral("style-thickBlack"));
    auto* rephrase = c.find<CounterChip>(QStringLiteral("rephrase"));
    const int wide = row->oneLineWidth();
    const int oneLine = row->heightForWidth(wide);
    EXPECT_GT(row->heightForWidth(wide - 1), oneLine + 32) << "two lines: the strip, a gap, the edge controls";

    row->resize(wide + 40, oneLine);
    EXPECT_FALSE(row->isTwoLines());
    EXPECT_EQ(rephrase->geometry().right(), row->width() - 1) << "the edge controls end at the trailing edge";
    EXPECT_EQ(soften->geometry().center().y(), firstStyle->mapTo(row, firstStyle->rect().center()).y());

    // Narrower than the style chips alone, so the strip has to scroll.
    const int narrow = lastStyle->geometry().right() - 40;
    row->resize(narrow, row->heightForWidth(narrow));
    EXPECT_TRUE(row->isTwoLines());
    EXPECT_GE(soften->geometry().top(), 32) << "the edge controls sit on the second line";
    EXPECT_EQ(soften->geometry().left(), 0);
    EXPECT_LE(rephrase->geometry().right(), narrow) << "the edge line fits";
    auto* strip = row->findChild<QScrollArea*>(QStringLiteral("adjust-styles"));
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->geometry(), QRect(0, 0, narrow, 32));
    // The last style chip is past the strip's end and scrolls into it.
    EXPECT_GT(lastStyle->mapTo(strip->viewport(), QPoint(lastStyle->width(), 0)).x(), strip->viewport()->width());
    strip->ensureWidgetVisible(lastStyle, 0, 0);
    EXPECT_LE(lastStyle->mapTo(strip->viewport(), QPoint(lastStyle->width(), 0)).x(), strip->viewport()->width());

    // The whole panel at a width where the row needs two lines takes its height from them.
    CounterOverlayPanel* panel = c.controller().panel();
    const int panelWide = panel->heightForWidth(1000);
    const int panelNarrow = panel->heightForWidth(wide - 60);
    EXPECT_GE(panelNarrow, panelWide + 32);
    // What the two lines look like: the row at the narrow width, scrolled to its last style.
    row->resize(narrow, row->heightForWidth(narrow));
    QImage image(row->size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(QColor(0xff, 0xff, 0xff));
    row->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_TRUE(image.save(QStringLiteral(WEXORA_COUNTER_RENDER_DIR "/counter-adjust-two-lines.png")));
}

} // namespace
} // namespace wexora
