#include "chatapps/ConversationDays.h"

#include <gtest/gtest.h>

using namespace wexora;

namespace {

TEST(NormalizedDayTest, Table)
{
    const std::pair<std::optional<QString>, std::optional<QString>> cases[] = {
        {QStringLiteral("12:30"), QStringLiteral("今天")},
        {QStringLiteral("昨天 下午3:05"), QStringLiteral("昨天")},
        {QStringLiteral("Yesterday 3:05 PM"), QStringLiteral("昨天")},
        {QStringLiteral("Today"), QStringLiteral("今天")},
        {QStringLiteral("星期三"), QStringLiteral("星期三")},
        {QStringLiteral("2024年5月1日 08:00"), QStringLiteral("2024年5月1日")},
        {QStringLiteral("2024/05/01"), QStringLiteral("2024/05/01")},
        {QStringLiteral("5月1日"), QStringLiteral("5月1日")},
        {QStringLiteral("张三"), std::nullopt},
        {QStringLiteral("   "), std::nullopt},
        {QString(33, QLatin1Char('1')), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [raw, expected] : cases) {
        EXPECT_EQ(normalizedDay(raw), expected) << raw.value_or(QStringLiteral("<none>")).toStdString();
    }
}

ContextLine line(const QString& text, MessageDirection direction = MessageDirection::incoming,
                 std::optional<QString> day = std::nullopt, std::optional<QString> sender = std::nullopt)
{
    return ContextLine{.text = text, .direction = direction, .sender = std::move(sender), .day = std::move(day)};
}

TEST(EarlierLinesTest, SpeakersAndNoSeparatorsWithoutDays)
{
    const QList<ContextLine> before{
        line(QStringLiteral("我说的"), MessageDirection::outgoing),
        line(QStringLiteral("他说的"), MessageDirection::incoming, std::nullopt, QStringLiteral("李四")),
        line(QStringLiteral("没名字"))};
    EXPECT_EQ(
        earlierLines(line(QStringLiteral("目标")), before, 15),
        (QStringList{QStringLiteral("我：我说的"), QStringLiteral("李四：他说的"), QStringLiteral("对方：没名字")}));
    EXPECT_EQ(earlierLines(line(QStringLiteral("目标")), before, 3).size(), 2);
}

TEST(EarlierLinesTest, DaySeparators)
{
    QList<ContextLine> before;
    for (int i = 0; i < 10; ++i) {
        before.append(line(QString::number(i), MessageDirection::incoming, QStringLiteral("昨天")));
    }
    for (int i = 10; i < 13; ++i) {
        before.append(line(QString::number(i), MessageDirection::incoming, QStringLiteral("今天")));
    }
    const QStringList rendered =
        earlierLines(line(QStringLiteral("t"), MessageDirection::incoming, QStringLiteral("今天")), before, 15);
    ASSERT_EQ(rendered.size(), 15);
    EXPECT_EQ(rendered.first(), QStringLiteral("— 昨天 —"));
    EXPECT_EQ(rendered[11], QStringLiteral("— 今天 —"));
    EXPECT_EQ(rendered.last(), QStringLiteral("对方：12"));

    QList<ContextLine> yesterday{line(QStringLiteral("a"), MessageDirection::incoming, QStringLiteral("昨天"))};
    const QStringList marked =
        earlierLines(line(QStringLiteral("t"), MessageDirection::incoming, QStringLiteral("今天")), yesterday, 15);
    EXPECT_EQ(marked, (QStringList{QStringLiteral("— 昨天 —"), QStringLiteral("对方：a"), QStringLiteral("— 今天 —")}));

    QList<ContextLine> many;
    for (int i = 0; i < 20; ++i) {
        many.append(line(QString::number(i), MessageDirection::incoming, QStringLiteral("今天")));
    }
    const QStringList run =
        earlierLines(line(QStringLiteral("t"), MessageDirection::incoming, QStringLiteral("今天")), many, 15);
    EXPECT_EQ(run.size(), 14);
    EXPECT_EQ(run.first(), QStringLiteral("对方：6"));
}

} // namespace
