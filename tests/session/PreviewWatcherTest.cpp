#include "session/PreviewWatcher.h"
#include "session/MessageDay.h"

#include <gtest/gtest.h>

namespace wexora {
namespace {

FeishuConversationItem previewItem(QString title, std::optional<QString> preview, std::optional<qint64> unread)
{
    return FeishuConversationItem{
        .title = std::move(title), .index = 0, .selected = false, .preview = std::move(preview), .unread = unread};
}

TEST(PreviewWatcherSplit, SenderNamesAreShortAndSeparatedByAColon)
{
    struct Case {
        QString preview;
        std::optional<QString> sender;
        QString body;
    };
    const Case cases[] = {
        {QStringLiteral("张三：早上好"), QStringLiteral("张三"), QStringLiteral("早上好")},
        {QStringLiteral("张三： 早上好"), QStringLiteral("张三"), QStringLiteral(" 早上好")},
        {QStringLiteral(" 张三 ：好"), QStringLiteral("张三"), QStringLiteral("好")},
        {QStringLiteral("Ann Lee: hi"), QStringLiteral("Ann Lee"), QStringLiteral("hi")},
        {QStringLiteral("Ann Leeds: hi"), std::nullopt, QStringLiteral("Ann Leeds: hi")}, // 9 with a blank
        {QStringLiteral("一二三四五六七八九十一二：好"), QStringLiteral("一二三四五六七八九十一二"),
         QStringLiteral("好")},
        {QStringLiteral("一二三四五六七八九十一二三：好"), std::nullopt,
         QStringLiteral("一二三四五六七八九十一二三：好")},
        {QStringLiteral("：好"), std::nullopt, QStringLiteral("：好")},
        // The name before the first "：" is too long; the first ": " still splits.
        {QStringLiteral("Bob: 一二三四五六七八九十：好"), QStringLiteral("Bob"),
         QStringLiteral("一二三四五六七八九十：好")},
        {QStringLiteral("没有分隔"), std::nullopt, QStringLiteral("没有分隔")},
    };
    for (const Case& c : cases) {
        const PreviewWatcher::Split split = PreviewWatcher::splitSender(c.preview);
        EXPECT_EQ(split.sender, c.sender) << c.preview.toStdString();
        EXPECT_EQ(split.body, c.body) << c.preview.toStdString();
    }
}

TEST(PreviewWatcherIngest, ChangedPreviewsOfProtectedChatsWithUnreadAreEventsAfterTheWarmUp)
{
    PreviewWatcher watcher;
    const QSet<QString> protectedTitles{QStringLiteral("项目群")};
    const QDateTime start = QDateTime::fromString(QStringLiteral("2025-03-01T09:00:00Z"), Qt::ISODate);
    EXPECT_TRUE(watcher.ingest({}, protectedTitles, std::nullopt, start).isEmpty());
    EXPECT_FALSE(watcher.firstIngest().has_value()) << "an empty list starts no warm-up";

    EXPECT_TRUE(watcher
                    .ingest({previewItem(QStringLiteral("项目群"), QStringLiteral("a"), 1)}, protectedTitles,
                            std::nullopt, start)
                    .isEmpty());
    EXPECT_TRUE(watcher
                    .ingest({previewItem(QStringLiteral("项目群"), QStringLiteral("b"), 1)}, protectedTitles,
                            std::nullopt, start.addSecs(14))
                    .isEmpty())
        << "still warming up";
    // Exactly 15 s is warm; unchanged apart from blanks is no change.
    EXPECT_TRUE(watcher
                    .ingest({previewItem(QStringLiteral(" 项目群\n"), QStringLiteral(" b "), 2)}, protectedTitles,
                            std::nullopt, start.addSecs(15))
                    .isEmpty());
    // A change without unread messages becomes the baseline only.
    EXPECT_TRUE(watcher
                    .ingest({previewItem(QStringLiteral("项目群"), QStringLiteral("张三：c"), 0)}, protectedTitles,
                            std::nullopt, start.addSecs(16))
                    .isEmpty());
    EXPECT_TRUE(watcher
                    .ingest({previewItem(QStringLiteral("项目群"), QStringLiteral("张三：c"), 3)}, protectedTitles,
                            std::nullopt, start.addSecs(17))
                    .isEmpty());
    // The open chat while the application is in front gives nothing; otherwise an event.
    EXPECT_TRUE(watcher
                    .ingest({previewItem(QStringLiteral("项目群"), QStringLiteral("张三：d"), 3)}, protectedTitles,
                            QStringLiteral("项目群"), start.addSecs(18))
                    .isEmpty());
    const auto events = watcher.ingest({previewItem(QStringLiteral("闲聊"), QStringLiteral("x"), 5),
                                        previewItem(QStringLiteral("项目群"), QStringLiteral("李四：e"), 4)},
                                       protectedTitles, std::nullopt, start.addSecs(19));
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0], (PreviewWatcher::Event{.title = QStringLiteral("项目群"),
                                                .preview = QStringLiteral("李四：e"),
                                                .sender = QStringLiteral("李四"),
                                                .body = QStringLiteral("e"),
                                                .unread = 4}));
    // A blank preview neither counts nor replaces the baseline.
    EXPECT_TRUE(watcher
                    .ingest({previewItem(QStringLiteral("项目群"), QStringLiteral(" \n"), 4)}, protectedTitles,
                            std::nullopt, start.addSecs(20))
                    .isEmpty());
    EXPECT_EQ(watcher.last().value(QStringLiteral("项目群")), QStringLiteral("李四：e"));
}

TEST(MessageDayLabel, DividerTextsBecomeDayLabels)
{
    const std::pair<std::optional<QString>, std::optional<QString>> cases[] = {
        {std::nullopt, std::nullopt},
        {QStringLiteral(""), std::nullopt},
        {QStringLiteral("今天 10:20"), QStringLiteral("今天")},
        {QStringLiteral("下午 3:05"), QStringLiteral("今天")},
        {QStringLiteral("昨天"), QStringLiteral("昨天")},
        {QStringLiteral("Yesterday 9:00 AM"), QStringLiteral("昨天")},
        {QStringLiteral("Today"), QStringLiteral("今天")},
        {QStringLiteral("星期三 08:00"), QStringLiteral("星期三")},
        {QStringLiteral("11月17日"), QStringLiteral("11月17日")},
        {QStringLiteral("2024/5/1 12:00"), QStringLiteral("2024/5/1")},
        {QStringLiteral("王五 加入了群聊"), std::nullopt},
        {QString(40, QLatin1Char('1')), std::nullopt},
    };
    for (const auto& [raw, label] : cases)
        EXPECT_EQ(normalizedDay(raw), label) << raw.value_or(QStringLiteral("<none>")).toStdString();
}

} // namespace
} // namespace wexora
