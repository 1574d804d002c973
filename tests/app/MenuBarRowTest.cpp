#include "app/MenuBarRow.h"
#include "app/PopoverPlacement.h"
#include "support/CaseNames.h"
#include "workspace/AgencyPage.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace wexora {
namespace {

TEST(MenuBarRows, SixRowsInTwoGroupsOnlyTheFirstWithABadge)
{
    QStringList titles;
    QList<int> groups;
    for (const MenuBarRowInfo& info : menuBarRows()) {
        titles.append(info.title);
        groups.append(info.group);
        EXPECT_EQ(info.badge.isEmpty(), info.row != MenuBarRow::openMoment);
    }
    EXPECT_EQ(titles,
              (QStringList{QStringLiteral("打开此刻"), QStringLiteral("回复选中的消息"), QStringLiteral("从剪贴板开始"),
                           QStringLiteral("我的想法"), QStringLiteral("我的方式"), QStringLiteral("使用帮助")}));
    EXPECT_EQ(groups, (QList<int>{1, 1, 1, 2, 2, 2}));
    EXPECT_EQ(menuBarRows().first().badge, QStringLiteral("Ctrl+Shift+H"));
}

// Records the order of every step a row takes.
struct Recorder {
    QStringList steps;
    std::optional<SourceApp> replied;

    MenuBarActions actions()
    {
        return {.close = [this] { steps.append(QStringLiteral("close")); },
                .setPage = [this](AgencyPage page) { steps.append(QStringLiteral("page:") + toString(page)); },
                .openMomentWindow = [this] { steps.append(QStringLiteral("open")); },
                .focusEditor = [this] { steps.append(QStringLiteral("focus")); },
                .pasteFromClipboard = [this] { steps.append(QStringLiteral("paste")); },
                .replyToSelectedMessage =
                    [this](SourceApp app) {
                        steps.append(QStringLiteral("reply"));
                        replied = app;
                    }};
    }
};

TEST(MenuBarRows, EachClickClosesFirstThenRunsItsAction)
{
    const std::pair<MenuBarRow, QStringList> cases[] = {
        {MenuBarRow::openMoment, {"close", "page:moment", "open", "focus"}},
        {MenuBarRow::quickReply, {"close", "reply"}},
        {MenuBarRow::clipboard, {"close", "page:moment", "open", "paste"}},
        {MenuBarRow::ideas, {"close", "page:ideas", "open"}},
        {MenuBarRow::voice, {"close", "page:voice", "open"}},
        {MenuBarRow::help, {"close", "page:help", "open"}},
    };
    for (const auto& [row, expected] : cases) {
        Recorder recorder;
        clickMenuBarRow(row, recorder.actions(), SourceApp(4242));
        EXPECT_EQ(recorder.steps, expected);
        // Only the quick reply is told which application was in front.
        EXPECT_EQ(recorder.replied.has_value(), row == MenuBarRow::quickReply);
    }
    Recorder recorder;
    clickMenuBarRow(MenuBarRow::quickReply, recorder.actions(), std::nullopt);
    ASSERT_TRUE(recorder.replied.has_value());
    EXPECT_EQ(*recorder.replied, std::nullopt);
}

TEST(MenuBarRows, UnsetActionsAreSkipped)
{
    QStringList steps;
    const MenuBarActions partial{.close = [&] { steps.append(QStringLiteral("close")); },
                                 .openMomentWindow = [&] { steps.append(QStringLiteral("open")); }};
    for (const MenuBarRowInfo& info : menuBarRows())
        clickMenuBarRow(info.row, partial, std::nullopt);
    EXPECT_EQ(steps.count(QStringLiteral("close")), 6);
    EXPECT_EQ(steps.count(QStringLiteral("open")), 5);
}

TEST(PopoverPlacement, BelowTheIconAboveItAtTheBottomElseAtThePointerAlwaysOnScreen)
{
    const QRect visible(0, 0, 1920, 1080);
    const QSize size(282, 296);
    EXPECT_EQ(popoverPosition(QRect(1800, 0, 24, 24), {}, size, visible), QPoint(1638, 24));
    EXPECT_EQ(popoverPosition(QRect(1900, 0, 20, 24), {}, size, visible), QPoint(1638, 24));
    EXPECT_EQ(popoverPosition(QRect(900, 1056, 24, 24), {}, size, visible), QPoint(770, 760));
    EXPECT_EQ(popoverPosition(QRect(), QPoint(500, 300), size, visible), QPoint(500, 300));
    EXPECT_EQ(popoverPosition(QRect(), QPoint(1910, 1070), size, visible), QPoint(1638, 784));
}

// The page a menu item represents is stored by name.
TEST(AgencyPageNames, PagesUseExactlyTheirCaseNames)
{
    expectCaseNames(allCases<AgencyPage>(), {"moment", "ideas", "voice", "make", "help"}, fromString<AgencyPage>);
}

} // namespace
} // namespace wexora
