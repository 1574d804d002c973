#include "counter/NativeCounterRules.h"

#include <gtest/gtest.h>

namespace wexora {
namespace {

// Screen frames here grow upwards: a frame's top() is its lowest y.
const QRectF kVisible(0, 40, 1440, 835);

TEST(CounterPanelFrame, AboveTheComposerElseBelowItElseClampedIntoTheVisibleFrame)
{
    struct Case {
        const char* name;
        QRectF anchor;
        double width;
        double height;
        QRectF expected;
    };
    const Case cases[] = {
        {"above, centred", QRectF(400, 100, 400, 100), 600, 200, QRectF(300, 208, 600, 200)},
        {"below when the top is near", QRectF(400, 700, 400, 100), 600, 200, QRectF(300, 492, 600, 200)},
        {"left edge", QRectF(0, 100, 200, 100), 600, 200, QRectF(0, 208, 600, 200)},
        {"right edge", QRectF(1300, 100, 140, 100), 600, 200, QRectF(840, 208, 600, 200)},
        // Neither above (700 + 108 > 875) nor below (100 - 8 - 700 < 40) fits: pushed down into the frame.
        {"neither fits", QRectF(400, 100, 400, 600), 600, 700, QRectF(300, 175, 600, 700)},
        // Larger than the visible frame: the top and left edges win.
        {"too large", QRectF(400, 100, 400, 100), 1600, 900, QRectF(-160, -25, 1600, 900)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(counterPanelFrame(c.anchor, c.width, c.height, kVisible), c.expected) << c.name;
}

TEST(CounterPanelFrame, TheWidthFollowsTheComposerBetween600AndTheScreen)
{
    EXPECT_EQ(counterPanelWidth(400, 1440), 600);
    EXPECT_EQ(counterPanelWidth(1000, 1440), 968);
    EXPECT_EQ(counterPanelWidth(2000, 1280), 1280);
    EXPECT_EQ(counterPanelWidth(1000, 500), 500);
}

TEST(CounterPanelFrame, AnUnreadableComposerIsGuessedFromItsWindow)
{
    EXPECT_EQ(estimatedComposerFrame(QRectF(100, 50, 1000, 800)), QRectF(400, 690, 650, 140));
}

TEST(CounterFillTitle, WritingThenBlanksThenRedLinesThenThePlainTitle)
{
    struct Case {
        bool writing;
        QString text;
        QString expected;
    };
    const Case cases[] = {
        {true, QStringLiteral("【待补：日期】你是不是脑子有病"), QStringLiteral("正在填入…")},
        {false, QStringLiteral("【待补：日期】和【待补：地点】，【待补：日期】"), QStringLiteral("还有 2 处待补")},
        {false, QStringLiteral("【待补：日期】你是不是脑子有病"), QStringLiteral("还有 1 处待补")},
        {false, QStringLiteral("你是不是脑子有病"), QStringLiteral("先处理红线")},
        {false, QStringLiteral("周四前给你。"), QStringLiteral("填入输入框")},
        {false, QString(), QStringLiteral("填入输入框")},
        // Unbalanced brackets are no blank.
        {false, QStringLiteral("【待补：周四前给你"), QStringLiteral("填入输入框")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(counterFillTitle(c.writing, c.text), c.expected) << c.text.toStdString();
}

TEST(CounterPlaceholderEntry, AnEntryFillsEveryOccurrenceAndABlankOneChangesNothing)
{
    const QString text = QStringLiteral("【待补：日期】之前给你，【待补：日期】再确认【待补：地点】");
    struct Case {
        const char* name;
        QString entry;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"value", QStringLiteral(" 周四 \n"), QStringLiteral("周四之前给你，周四再确认【待补：地点】")},
        {"blanks only", QStringLiteral("   \t"), std::nullopt},
        {"empty", QString(), std::nullopt},
        {"blanks and newlines", QStringLiteral(" \n "), text},
        {"a placeholder-like value is literal", QStringLiteral("【待补：地点】"),
         QStringLiteral("【待补：地点】之前给你，【待补：地点】再确认【待补：地点】")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(applyPlaceholderEntry(text, QStringLiteral("日期"), c.entry), c.expected) << c.name;
}

TEST(CounterTexts, TheContextLineAndTheAppName)
{
    EXPECT_FALSE(counterContextLine(std::nullopt));
    EXPECT_EQ(counterContextLine(CounterContext{.incoming = QString()}), QStringLiteral("使用输入框里的原稿"));
    EXPECT_EQ(counterContextLine(CounterContext{.incoming = QStringLiteral("在吗")}),
              QStringLiteral("针对对方的最新一条"));
    EXPECT_EQ(
        counterContextLine(CounterContext{.incoming = QStringLiteral("在吗"), .sender = QStringLiteral("王经理")}),
        QStringLiteral("针对王经理的最新一条"));
    EXPECT_EQ(counterAppName(true, NativeIMApp::wecom), QStringLiteral("飞书"));
    EXPECT_EQ(counterAppName(false, NativeIMApp::wecom), QStringLiteral("企业微信"));
    EXPECT_EQ(counterAppName(false, NativeIMApp::dingtalk), QStringLiteral("钉钉"));
    EXPECT_EQ(counterAppName(false, std::nullopt), QStringLiteral("IM"));
    EXPECT_EQ(normalizedComposerDraft(QStringLiteral("\u200B 我的草稿\u200B\n")), QStringLiteral("我的草稿"));
    EXPECT_TRUE(normalizedComposerDraft(QStringLiteral("\u200B \u200B")).isEmpty());
}

} // namespace
} // namespace wexora
