#include "overlay/NativeMessageJudgment.h"

#include "engine/MessageFingerprint.h"
#include "engine/MockRewriteService.h"
#include "engine/ScriptedRewriteService.h"
#include "engine/ShieldEngine.h"
#include "stores/ProtectedChat.h"
#include "support/RunTask.h"

#include <gtest/gtest.h>

namespace wexora {
namespace {

using Effect = NativeMessageJudgment::Effect;
using Outcome = ShieldedMessage::Outcome;

const QString kTitle = QStringLiteral("项目群");
const QString kThorny = QStringLiteral("这是什么破方案？？明天下午3点前重新发我");
const QString kCalm = QStringLiteral("明天下午开会讨论方案");

ProtectedChat group(QStringList members = {})
{
    ProtectedChat chat;
    chat.title = kTitle;
    chat.source = ChatSource::wecom;
    chat.kind = ProtectedChat::Kind::group;
    chat.members = std::move(members);
    return chat;
}

ConversationMessage message(QString text, std::optional<QString> sender = QStringLiteral("王总"),
                            ConversationMessage::Direction direction = ConversationMessage::Direction::incoming)
{
    return {.direction = direction, .sender = std::move(sender), .text = std::move(text)};
}

TEST(NativeMessageJudgment, SnapshotRowsConvertForTheShieldCore)
{
    const auto row = [](ConversationMessage::Direction direction, QString text) {
        return nativeShieldRow(message(std::move(text), QStringLiteral("王总"), direction));
    };
    EXPECT_EQ(row(ConversationMessage::Direction::incoming, kThorny),
              (ShieldRow{.text = kThorny, .sender = QStringLiteral("王总"), .fromOthers = true}));
    EXPECT_FALSE(row(ConversationMessage::Direction::outgoing, kThorny).fromOthers);
    EXPECT_FALSE(row(ConversationMessage::Direction::system, kThorny).fromOthers);
    EXPECT_TRUE(row(ConversationMessage::Direction::incoming, QStringLiteral(" \uFFFC \n\uFFFC")).nonTextKind)
        << "an attachment alone is no text";
    EXPECT_FALSE(row(ConversationMessage::Direction::incoming, QStringLiteral("\uFFFC 看附件")).nonTextKind);
    EXPECT_EQ(row(ConversationMessage::Direction::incoming, QStringLiteral("\uFFFC 看附件")).text,
              QStringLiteral("\uFFFC 看附件"))
        << "the text is judged as read";
}

TEST(NativeMessageJudgment, DecisionsPerOutcome)
{
    const ThornAnalysis analysis{.tags = {ToneTag::impatient, ToneTag::urging}};
    const QStringList names{kTitle, QStringLiteral("王总")};
    struct Case {
        const char* what;
        Outcome outcome;
        bool showToneTags;
        NativeMessageDecision decision;
        Effect effect;
    };
    const Case cases[] = {
        {"softened with tags", Outcome::softened(QStringLiteral("请再调整方案"), {}), true,
         NativeMessageDecision::softened(QStringLiteral("请再调整方案"), analysis.tags), Effect::softened},
        {"softened, tags switched off", Outcome::softened(QStringLiteral("请再调整方案"), {}), false,
         NativeMessageDecision::softened(QStringLiteral("请再调整方案"), {}), Effect::softened},
        {"unsafe: a notice without tags", Outcome::unsafe(FaithfulnessFailure::noRewrite), true,
         NativeMessageDecision::notice(QStringLiteral("这条消息暂时无法显示摘要。")), Effect::none},
        {"nonText shows", Outcome::nonText(QStringLiteral("image")), true, NativeMessageDecision::show(), Effect::none},
        {"clean shows", Outcome::clean(), true, NativeMessageDecision::show(), Effect::none},
        {"pending waits", Outcome::pending(), true, NativeMessageDecision::pending(), Effect::processing},
        {"service unavailable", Outcome::serviceUnavailable(), true,
         NativeMessageDecision::notice(QStringLiteral("消息正在处理，稍后补上。")), Effect::serviceDown},
    };
    for (const Case& c : cases) {
        const NativeMessageJudgment judgment =
            judgmentForOutcome(c.outcome, analysis, SoftenLevel::mid, c.showToneTags, names);
        EXPECT_EQ(judgment.decision, c.decision) << c.what;
        EXPECT_EQ(judgment.effect, c.effect) << c.what;
        EXPECT_EQ(judgment.names, c.effect == Effect::serviceDown ? names : QStringList()) << c.what;
    }
    // The softened text follows the level's display rule.
    const NativeMessageJudgment points =
        judgmentForOutcome(Outcome::softened(std::nullopt, {QStringLiteral(" 要点一 "), QStringLiteral("要点二")}),
                           analysis, SoftenLevel::points, false, names);
    EXPECT_EQ(points.decision.text, QStringLiteral("要点一；要点二"));
}

TEST(NativeMessageJudgment, MessagesThatShowWithoutAskingTheEngine)
{
    ShieldEngine engine(std::make_shared<MockRewriteService>(false));
    struct Case {
        const char* what;
        ConversationMessage message;
        ProtectedChat chat;
    };
    const Case cases[] = {
        {"an outgoing thorny message", message(kThorny, std::nullopt, ConversationMessage::Direction::outgoing),
         group()},
        {"a system line", message(kThorny, std::nullopt, ConversationMessage::Direction::system), group()},
        {"a sender the member list leaves out", message(kThorny, QStringLiteral("李四")),
         group({QStringLiteral("王总")})},
        {"an attachment placeholder and blanks", message(QStringLiteral("\uFFFC  ")), group()},
        {"a calm message", message(kCalm), group()},
    };
    for (const Case& c : cases) {
        const NativeMessageJudgment judgment =
            judgeNativeMessage(engine, c.message, c.chat, kTitle, SoftenLevel::mid, true, true);
        EXPECT_EQ(judgment.decision, NativeMessageDecision::show()) << c.what;
        EXPECT_EQ(judgment.effect, Effect::none) << c.what;
    }
}

TEST(NativeMessageJudgment, AThornyMessageAsksTheModelWithTitleAndSenderThenComesFromTheCache)
{
    ShieldEngine engine(std::make_shared<MockRewriteService>(false));
    const ConversationMessage thorny = message(kThorny, QStringLiteral("王总"));
    const NativeMessageJudgment first =
        judgeNativeMessage(engine, thorny, group({QStringLiteral("王总")}), kTitle, SoftenLevel::mid, true, true);
    EXPECT_EQ(first.decision, NativeMessageDecision::pending());
    EXPECT_EQ(first.effect, Effect::needsModel);
    EXPECT_EQ(first.names, (QStringList{kTitle, QStringLiteral("王总")})) << "masking must hide the sender too";
    EXPECT_EQ(first.analysisKey, ShieldEngine::outcomeKey(kThorny, SoftenLevel::mid, true));
    EXPECT_FALSE(first.analysis.thorns.isEmpty());

    // An unknown sender of a filtered group is judged, with the title alone to mask.
    const NativeMessageJudgment anonymous = judgeNativeMessage(
        engine, message(kThorny, std::nullopt), group({QStringLiteral("王总")}), kTitle, SoftenLevel::mid, true, true);
    EXPECT_EQ(anonymous.effect, Effect::needsModel);
    EXPECT_EQ(anonymous.names, QStringList{kTitle});

    ASSERT_TRUE(runTask(engine.resolveOutcome(thorny.text, SoftenLevel::mid, true, first.names)));
    const NativeMessageJudgment again =
        judgeNativeMessage(engine, thorny, group(), kTitle, SoftenLevel::mid, true, false);
    EXPECT_EQ(again.decision.kind, NativeMessageDecision::Kind::softened);
    EXPECT_FALSE(again.decision.text.isEmpty());
    EXPECT_TRUE(again.decision.tags.isEmpty()) << "tone tags switched off";
    EXPECT_EQ(again.effect, Effect::softened);
    EXPECT_FALSE(again.analysis.thorns.isEmpty()) << "the thorns the statistics count";
}

TEST(NativeMessageJudgment, TheServiceDownProbeMasksTheSameNamesAsTheRequest)
{
    // A relay that judges every message and is down: the sender named in the text must not reach it.
    auto service = std::make_shared<ScriptedRewriteService>(true);
    service->judgeAnswers.push_back(RewriteServiceError::unavailable);
    ShieldEngine engine(service);
    const QString text = QStringLiteral("王总说了，这是什么破方案？？明天下午3点前重新发我");
    const ConversationMessage thorny = message(text, QStringLiteral("王总"));

    const NativeMessageJudgment request =
        judgeNativeMessage(engine, thorny, group(), kTitle, SoftenLevel::mid, true, true);
    ASSERT_EQ(request.effect, Effect::needsModel);
    const std::optional<Outcome> failed = runTask(engine.resolveOutcome(text, SoftenLevel::mid, true, request.names));
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->kind(), Outcome::Kind::serviceUnavailable);
    ASSERT_EQ(service->log().size(), 1);
    EXPECT_FALSE(service->log()[0].text.contains(QStringLiteral("王总"))) << service->log()[0].text.toStdString();

    // With the service known down, the next render's decision is the notice, and its probe takes the same names.
    const NativeMessageJudgment down =
        judgeNativeMessage(engine, thorny, group(), kTitle, SoftenLevel::mid, true, true);
    EXPECT_EQ(down.effect, Effect::serviceDown);
    EXPECT_EQ(down.decision, NativeMessageDecision::notice(QStringLiteral("消息正在处理，稍后补上。")));
    EXPECT_EQ(down.names, (QStringList{kTitle, QStringLiteral("王总")}));
    EXPECT_EQ(down.names, request.names);
}

TEST(NativeMessageJudgment, BookkeepingKeys)
{
    const QString fpTitle = messageFingerprint(kTitle);
    EXPECT_EQ(thornNudgeKey(NativeIMApp::wecom, kTitle), QStringLiteral("wecom|") + fpTitle);
    EXPECT_EQ(softenedMessageKey(NativeIMApp::dingtalk, kTitle, kThorny),
              QStringLiteral("dingtalk|") + fpTitle + QLatin1Char('|') + messageFingerprint(kThorny));
    EXPECT_EQ(namesToMask(kTitle, message(kThorny, QStringLiteral("王总"))),
              (QStringList{kTitle, QStringLiteral("王总")}));
}

} // namespace
} // namespace wexora
