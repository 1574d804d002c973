#include "engine/OutgoingReview.h"
#include "support/Utf8.h"

#include "engine/ThornDetector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace wexora {
namespace {

TEST(OutgoingReviewPieces, EachPieceEndsAfterItsMark)
{
    const std::vector<std::pair<QString, QStringList>> cases{
        {u"好的，我看一下！！"_s, {u"好的，"_s, u"我看一下！"_s, u"！"_s}},
        {u"a,b\nc;d"_s, {u"a,"_s, u"b\n"_s, u"c;"_s, u"d"_s}},
        {u"行吧。真的?好"_s, {u"行吧。"_s, u"真的?"_s, u"好"_s}},
        {u"收到；"_s, {u"收到；"_s}},
        {u"没有标点"_s, {u"没有标点"_s}},
        {u""_s, {}},
        // 、 and ： are no marks.
        {u"甲、乙：丙"_s, {u"甲、乙：丙"_s}},
        // "\r\n" is one character and a line break like "\n".
        {u"你是猪吗\r\n明天给你"_s, {u"你是猪吗\r\n"_s, u"明天给你"_s}},
    };
    for (const auto& [text, pieces] : cases)
        EXPECT_EQ(utf8(OutgoingReview::splitDraftPieces(text)), utf8(pieces)) << text.toStdString();
}

TEST(OutgoingReviewPunctuation, TidiesRunsAndClosesTheText)
{
    const std::vector<std::pair<QString, QString>> cases{
        {u""_s, u""_s},
        {u" \n "_s, u""_s},
        {u"  好的！！ \n"_s, u"好的。"_s},
        {u"收到!！!"_s, u"收到。"_s},
        {u"真的？？?"_s, u"真的？"_s},
        {u"行！！你看"_s, u"行！你看。"_s},
        {u"收到，马上处理，"_s, u"收到，马上处理。"_s},
        {u"好的;"_s, u"好的。"_s},
        {u"好的"_s, u"好的。"_s},
        {u"好的?"_s, u"好的?"_s},
        {u"好的。"_s, u"好的。"_s},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(OutgoingReview::normalizePunctuation(text).toStdString(), expected.toStdString())
            << text.toStdString();
}

struct SuggestionCase {
    QString draft;
    RantTone tone;
    QString expected;
};

TEST(OutgoingReviewSuggestion, KeepsCalmClausesAndStatesTheStance)
{
    using enum RantTone;
    const std::vector<SuggestionCase> cases{
        // No thorny piece: the draft tidied, the lone second ！ dropped.
        {u"好的，我看一下！！"_s, firm, u"好的，我看一下。"_s},
        {u"收到，马上处理，"_s, firm, u"收到，马上处理。"_s},
        {u"！！！"_s, firm, u""_s},
        // A calm line after a thorny one stays, whichever line break the composer used.
        {u"你是猪吗\n明天给你"_s, firm, u"明天给你。"_s},
        {u"你是猪吗\r\n明天给你"_s, firm, u"明天给你。"_s},
        {u""_s, firm, u""_s},
        {u" ？！… "_s, soft, u""_s},
        // Only a thorny piece and nothing the cues recognise: the neutral acknowledgement.
        {u"你是猪吗"_s, firm, u"收到，我整理一下，稍后回复您。"_s},
        // A calm piece, then a thorny refusal: its stance follows without the conversion's opening.
        {u"方案我明天给，这破需求我做不了"_s, firm,
         u"方案我明天给。按现在的安排，这个要求我这边完成不了。时间上（明天）我们再对一下。"_s},
        {u"方案我明天给，这破需求我做不了"_s, cooperative,
         u"方案我明天给。不过按现在的安排时间比较紧，想先确认一下优先级。时间上（明天）我们再对一下。"_s},
        // The calm piece already asks for time: delay is not stated again, nothing else is left.
        {u"我这边来不及，别磨叽了明天再说"_s, firm, u"我这边来不及。"_s},
        // Only thorny pieces with a refusal: the whole conversion, opening included.
        {u"这破需求我做不了！！"_s, firm, u"关于这件事，我说一下我的看法。按现在的安排，这个要求我这边完成不了。"_s},
        {u"这破需求我做不了！！"_s, soft, u"收到，我理解您的要求。按现在的安排，我这边可能很难按时完成。"_s},
    };
    for (const SuggestionCase& c : cases) {
        EXPECT_EQ(OutgoingReview::coolCheckSuggestion(c.draft, c.tone).toStdString(), c.expected.toStdString())
            << c.draft.toStdString() << " / " << toString(c.tone).toStdString();
    }
}

TEST(OutgoingReviewSuggestion, KeptRefusalLeavesOnlyTheOtherIntents)
{
    // The calm piece refuses; the thorny one refuses again and asks for people. Only the people are added.
    const QString result = OutgoingReview::coolCheckSuggestion(u"这个我做不了，人不够还催什么破进度"_s, RantTone::firm);
    EXPECT_EQ(result.toStdString(), std::string("这个我做不了。另外需要补充一些人手或资源。"));
}

TEST(OutgoingReviewSuggestion, ThornFormedAcrossCalmPiecesFallsBack)
{
    // Each clause alone is calm; joined they make a conditional threat.
    const QString draft = u"做不完，就别干了"_s;
    ASSERT_FALSE(ThornDetector::analyze(draft).thorns.isEmpty());
    EXPECT_EQ(OutgoingReview::coolCheckSuggestion(draft, RantTone::firm), OutgoingReview::fallbackSentence());
}

TEST(OutgoingReviewSuggestion, ResultNeverHoldsAThorn)
{
    const QStringList drafts{
        u"你是猪吗，明天必须交！！"_s,       u"这是什么破方案？？做了一周就这？今天下班前必须重新给我一版！"_s,
        u"别跟我解释，我只看结果。"_s,       u"又改？？改来改去有完没完，人不够我做不完，下周再说"_s,
        u"呵呵，你可真行，垃圾代码谁写的"_s, u"做不完就别干了，自己看着办"_s,
    };
    for (const QString& draft : drafts) {
        for (RantTone tone : allCases<RantTone>()) {
            const QString result = OutgoingReview::coolCheckSuggestion(draft, tone);
            EXPECT_FALSE(result.isEmpty()) << draft.toStdString();
            EXPECT_TRUE(ThornDetector::analyze(result).thorns.isEmpty())
                << draft.toStdString() << " -> " << result.toStdString();
        }
    }
}

} // namespace
} // namespace wexora
