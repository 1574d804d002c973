#include "session/SessionAnnouncements.h"
#include "../SessionFakes.h"

#include <gtest/gtest.h>

namespace wexora {
namespace {

using Outcome = ShieldedMessage::Outcome;

SessionSkinTexts texts()
{
    return testSkinTexts();
}

TEST(SessionAnnouncements, EachFactIsWordedWithTheSkinsTexts)
{
    struct Case {
        SessionAnnouncement fact;
        WordedAnnouncement worded;
    };
    const QString chat = QStringLiteral("项目群");
    const Case cases[] = {
        {LoginExpiredAnnouncement{}, {QStringLiteral("飞书登录过期"), QStringLiteral("请重新登录飞书"), std::nullopt}},
        {NewMessageAnnouncement{chat, QStringLiteral("张三：好"), 0}, {chat, QStringLiteral("张三：好"), chat}},
        {NewMessageAnnouncement{chat, QStringLiteral("李四：请重发"), 1},
         {chat, QStringLiteral("小盾挡下 1 根刺\n李四：请重发"), chat}},
        {NewMessageAnnouncement{chat, QStringLiteral("请重发"), 12},
         {chat, QStringLiteral("小盾挡下 12 根刺\n请重发"), chat}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(announcements::word(c.fact, texts()), c.worded) << c.worded.body.toStdString();
}

TEST(SessionAnnouncements, ASoftenedMessageStandsInForTheOriginalWhateverTheOutcome)
{
    struct Case {
        Outcome outcome;
        std::optional<QString> sender;
        std::optional<QString> text;
    };
    const std::optional<QString> li = QStringLiteral("李四");
    const Case cases[] = {
        {Outcome::clean(), li, std::nullopt},
        {Outcome::softened(QStringLiteral("请重发方案"), {QStringLiteral("重发")}), li,
         QStringLiteral("李四：请重发方案")},
        {Outcome::softened(std::nullopt, {QStringLiteral("重发"), QStringLiteral("3点前")}), std::nullopt,
         QStringLiteral("重发；3点前")},
        {Outcome::serviceUnavailable(), li, QStringLiteral("李四：正在软化…")},
        {Outcome::unsafe(FaithfulnessFailure::noRewrite), std::nullopt, QStringLiteral("这条没能安全改写")},
        {Outcome::nonText(QStringLiteral("image")), std::nullopt, QStringLiteral("这条没能安全改写")},
        {Outcome::pending(), std::nullopt, QStringLiteral("这条没能安全改写")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(announcements::softenedText(c.outcome, c.sender, texts()), c.text)
            << c.outcome.describe().toStdString();
}

} // namespace
} // namespace wexora
