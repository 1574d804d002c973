#include "session/ShieldDecisions.h"
#include "engine/MessageFingerprint.h"
#include "engine/MockRewriteService.h"
#include "engine/ShieldEngine.h"
#include "session/WebChatRows.h"
#include "stores/ProtectedChat.h"
#include "stores/ShieldSettings.h"
#include "support/RunTask.h"

#include <gtest/gtest.h>

namespace wexora {
namespace {

using Source = RowJudgment::Source;
using Kind = ShieldedMessage::Outcome::Kind;

const QString kThorny = QStringLiteral("这是什么破方案？？明天下午3点前重新发我");
const QString kCalm = QStringLiteral("明天下午开会讨论方案");

ProtectedChat group(QStringList members = {})
{
    ProtectedChat chat;
    chat.title = QStringLiteral("项目群");
    chat.kind = ProtectedChat::Kind::group;
    chat.members = std::move(members);
    return chat;
}

ShieldEngine localEngine()
{
    return ShieldEngine(std::make_shared<MockRewriteService>(false));
}

TEST(ShieldDecisions, TheLevelIsTheChatsOwnElseTheSettings)
{
    ShieldSettings settings;
    settings.level = SoftenLevel::light;
    ProtectedChat own = group();
    own.level = SoftenLevel::points;
    EXPECT_EQ(effectiveLevel(std::nullopt, settings), SoftenLevel::light);
    EXPECT_EQ(effectiveLevel(group(), settings), SoftenLevel::light);
    EXPECT_EQ(effectiveLevel(own, settings), SoftenLevel::points);
}

TEST(ShieldDecisions, RowsNotTheShieldsToJudgeAreLeftAlone)
{
    struct Case {
        const char* what;
        ShieldRow row;
        std::optional<ProtectedChat> chat;
        Source source;
    };
    const std::optional<QString> zhang = QStringLiteral("张三");
    const std::optional<QString> li = QStringLiteral("李四");
    const Case cases[] = {
        {"an own thorny message", {.text = kThorny, .fromOthers = false}, group(), Source::unjudged},
        {"an own picture", {.fromOthers = false, .nonTextKind = QStringLiteral("image")}, group(), Source::nonText},
        {"a picture of a sender left out",
         {.sender = li, .nonTextKind = QStringLiteral("image")},
         group({QStringLiteral("张三")}),
         Source::nonText},
        {"a sender the member list leaves out", {.text = kThorny, .sender = li}, group({*zhang}), Source::unjudged},
        {"a listed member", {.text = kThorny, .sender = zhang}, group({*zhang}), Source::model},
        {"an unknown sender of a filtered group", {.text = kThorny}, group({*zhang}), Source::model},
        {"a chat that is not protected", {.text = kThorny, .sender = li}, std::nullopt, Source::model},
    };
    for (const Case& c : cases) {
        ShieldEngine engine = localEngine();
        const RowJudgment judgment = judgeRow(engine, c.row, c.chat, SoftenLevel::mid, false);
        EXPECT_EQ(judgment.source, c.source) << c.what;
        if (c.source == Source::unjudged) {
            EXPECT_EQ(judgment.outcome, ShieldedMessage::Outcome::clean()) << c.what;
            EXPECT_TRUE(judgment.analysis.thorns.isEmpty()) << c.what << ": not even analysed";
        }
        if (c.source == Source::nonText) {
            EXPECT_EQ(judgment.outcome, ShieldedMessage::Outcome::nonText(QStringLiteral("image"))) << c.what;
        }
    }
}

TEST(ShieldDecisions, AThornyTextWaitsForTheModelOnceAndThenComesFromTheCache)
{
    ShieldEngine engine = localEngine();
    const ShieldRow thorny{.text = kThorny, .sender = QStringLiteral("张三")};
    const RowJudgment first = judgeRow(engine, thorny, group(), SoftenLevel::mid, false);
    EXPECT_EQ(first.source, Source::model);
    EXPECT_EQ(first.outcome.kind(), Kind::pending);
    EXPECT_FALSE(first.analysis.thorns.isEmpty());

    const std::optional<ShieldedMessage::Outcome> resolved =
        runTask(engine.resolveOutcome(kThorny, SoftenLevel::mid, false, {}));
    ASSERT_TRUE(resolved.has_value());
    const RowJudgment again = judgeRow(engine, thorny, group(), SoftenLevel::mid, false);
    EXPECT_EQ(again.source, Source::cache);
    EXPECT_EQ(again.outcome, *resolved);
    EXPECT_EQ(again.analysis, first.analysis);
    EXPECT_EQ(judgeRow(engine, thorny, group(), SoftenLevel::light, false).source, Source::model)
        << "an outcome is kept per level";

    const RowJudgment calm = judgeRow(engine, {.text = kCalm}, group(), SoftenLevel::mid, false);
    EXPECT_EQ(calm.source, Source::rules);
    EXPECT_EQ(calm.outcome.kind(), Kind::clean);
}

FeishuRawWebMessage webRow(QString key, QString text, QString direction, double y = 0,
                           std::optional<QString> kind = std::nullopt, std::optional<QString> sender = std::nullopt)
{
    FeishuRawWebMessage row;
    row.key = std::move(key);
    row.text = std::move(text);
    row.direction = std::move(direction);
    row.y = y;
    row.kind = std::move(kind);
    row.sender = std::move(sender);
    return row;
}

TEST(WebRows, OnlyOwnRowsAreNotFromOthersAndOnlyEmptyNonTextRowsHaveNoText)
{
    const std::optional<QString> image = QStringLiteral("image");
    EXPECT_FALSE(webrows::shieldRow(webRow({}, kThorny, QStringLiteral("self"))).fromOthers);
    EXPECT_TRUE(webrows::shieldRow(webRow({}, kThorny, QStringLiteral("other"))).fromOthers);
    EXPECT_TRUE(webrows::shieldRow(webRow({}, kThorny, QStringLiteral("unknown"))).fromOthers)
        << "a row of an unknown side is judged";
    EXPECT_EQ(webrows::shieldRow(webRow({}, {}, QStringLiteral("other"), 0, image)).nonTextKind, image);
    EXPECT_EQ(webrows::shieldRow(webRow({}, QStringLiteral("图注"), QStringLiteral("other"), 0, image)).nonTextKind,
              std::nullopt)
        << "a picture with a caption is judged by its caption";
    EXPECT_EQ(webrows::shieldRow(webRow({}, kCalm, QStringLiteral("other"), 0, {}, QString())).sender, std::nullopt);
}

TEST(WebRows, RowsAreSortedTopDownAndIdsAreUniqueWithoutDroppingRepeatedTexts)
{
    const QList<FeishuRawWebMessage> raw{
        webRow(QStringLiteral("k2"), kCalm, QStringLiteral("other"), 20),
        webRow(QStringLiteral("k1"), kCalm, QStringLiteral("other"), 10),
        webRow(QStringLiteral("k0"), {}, QStringLiteral("other"), 5),
        webRow(QStringLiteral("k3"), {}, QStringLiteral("other"), 30, QStringLiteral("file")),
    };
    const QList<FeishuRawWebMessage> shown = webrows::shownRows(raw);
    ASSERT_EQ(shown.size(), 3) << "an empty text row is no message";
    EXPECT_EQ(shown[0].key, QStringLiteral("k1"));
    EXPECT_EQ(shown[2].key, QStringLiteral("k3"));

    QSet<QString> seen;
    EXPECT_EQ(webrows::messageId(shown[0], seen), QStringLiteral("k1"));
    EXPECT_EQ(webrows::messageId(shown[0], seen), std::nullopt) << "a copy of a shown row";
    const FeishuRawWebMessage unkeyed = webRow({}, kCalm, QStringLiteral("other"));
    const QString base = QStringLiteral("fp:") + messageFingerprint(QStringLiteral("other||") + kCalm);
    EXPECT_EQ(webrows::messageId(unkeyed, seen), base);
    EXPECT_EQ(webrows::messageId(unkeyed, seen), base + QStringLiteral("#1"));
    EXPECT_EQ(webrows::messageId(unkeyed, seen), base + QStringLiteral("#2"));
}

} // namespace
} // namespace wexora
