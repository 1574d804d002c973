#include "engine/SoftenerMid.h"
#include "support/Utf8.h"

#include "engine/FaithfulnessChecker.h"
#include "engine/SoftenerLight.h"

#include <gtest/gtest.h>

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace wexora {
namespace {

TEST(SoftenerMid, RewritesScoldingIntoRequests)
{
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"这是什么破方案？？做了一周就这？今天下班前必须重新给我一版！",
         u"这版方案需要调整。今天下班前需要重新给我一版。"},
        {u"你是猪吗，明天必须交", u"明天需要交。"},
        {u"这个方案，你是猪吗", u"这版方案需要调整。"},
        {u"这个版本，你是猪吗", u"这个版本需要调整。"},
        {u"方案写成这样，你们是猪吗？", u"方案写成这样。"},
        {u"马上改！！", u"尽快修改。"},
        {u"少废话，赶紧改", u"简单说，尽快修改。"},
        {u"你是不是没看文档？明天上午10点前改完", u"请再看一下文档。明天上午10点前改完。"},
        {u"好的，收到", u"好的，收到。"},
        // The topic is the last one found.
        {u"破方案！垃圾代码！", u"这版代码需要调整。"},
    };
    for (const auto& [input, expected] : cases) {
        SCOPED_TRACE(u8(input));
        EXPECT_EQ(u8(Softener::softenMid(QString::fromUtf16(input))), u8(expected));
    }
}

TEST(SoftenerMid, SentencesThatOnlyScold)
{
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        // Impatience without a request: the light wording, closed as a request.
        {u"少废话", u"简单说。"},
        // The light wording asks for something (请), so it is kept in request form.
        {u"别磨叽了", u"请不要拖延了。"},
        // The light level had to keep the insult (the clause negates): it stands as the light level left it.
        {u"不要像个废物一样", u"不要像个废物一样"},
        // The insulted work names the topic; nothing else of the sentence is said.
        {u"你个废物方案写得很好", u"这版方案需要调整。"},
        // The request word lives only inside the insult, and the light level dropped it all.
        {u"给我滚", u"对方对目前的进展不太满意。"},
        // A threat that the light level dropped says nothing at this level either.
        {u"你等着瞧", u"对方对目前的进展不太满意。"},
        {u"你等着瞧，明天交", u"明天交。"},
    };
    for (const auto& [input, expected] : cases) {
        SCOPED_TRACE(u8(input));
        EXPECT_EQ(u8(Softener::softenMid(QString::fromUtf16(input))), u8(expected));
    }
}

TEST(SoftenerMid, NothingLeftGivesTheFallback)
{
    EXPECT_EQ(u8(Softener::midFallback()), u8(u"对方对目前的进展不太满意。"));
    for (const char16_t* text : {u"你们能不能靠谱点？？", u"傻逼", u"", u"滚！"}) {
        SCOPED_TRACE(u8(text));
        EXPECT_EQ(u8(Softener::softenMid(QString::fromUtf16(text))), u8(Softener::midFallback()));
    }
}

struct MidPointsCase {
    const char16_t* text;
    std::initializer_list<const char16_t*> points;
};

TEST(SoftenerPoints, OnePointPerRequestThenDeadlinesAndMentions)
{
    const MidPointsCase cases[] = {
        {u"这是什么破方案？？做了一周就这？今天下班前必须重新给我一版！", {u"重新给我一版", u"截止：今天下班前"}},
        {u"你是猪吗，明天必须交", {u"明天必须交"}},
        // The stripped form 「改」 is one character, so the trimmed light text is taken.
        {u"马上改！！", {u"马上改"}},
        {u"你是不是没看文档？明天上午10点前改完", {u"改完", u"截止：明天上午10点前"}},
        {u"你们能不能靠谱点？？", {}},
        {u"傻逼", {}},
        {u"给我！", {}},
        // A request sentence that the light level drops entirely gives no point.
        {u"给我滚", {}},
        {u"好的，收到", {}},
        // Too long for a point of its own (more than 16 UTF-16 units), but its deadline and mention stay.
        {u"@王五 明天之前请把第三季度的全部销售数据和用户反馈整理成表格发我", {u"截止：明天之前", u"涉及 @王五"}},
        // 「😀」 is two UTF-16 units but one scalar: too short a stripped form, so the trimmed text is taken.
        {u"请\U0001F600", {u"请\U0001F600"}},
        // The same request twice gives one point.
        {u"赶紧提交。赶紧提交。", {u"提交"}},
    };
    for (const MidPointsCase& c : cases) {
        SCOPED_TRACE(u8(c.text));
        EXPECT_EQ(u8(Softener::extractPoints(QString::fromUtf16(c.text))), u8(c.points));
    }
}

TEST(SoftenerPoints, PointLengthIsCountedInUtf16Units)
{
    // Eight emoji are eight characters but sixteen UTF-16 units: still a point. Nine are eighteen.
    const QString eight =
        u"提交\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600"_s; // 2 + 14 units
    ASSERT_EQ(eight.size(), 16);
    EXPECT_EQ(u8(Softener::extractPoints(eight)), std::vector<std::string>{u8(eight)});
    const QString nine = eight + u"\U0001F600"_s;
    EXPECT_TRUE(Softener::extractPoints(nine).isEmpty());
}

TEST(SoftenerPoints, OutputPrefersFaithfulPoints)
{
    const QString text = u"你是不是没看文档？明天上午10点前改完"_s;
    const RewriteOutput output = Softener::pointsOutput(text, Softener::extractPoints(text));
    EXPECT_EQ(output.text, std::nullopt);
    EXPECT_EQ(u8(output.points), u8({u"改完", u"截止：明天上午10点前"}));
}

TEST(SoftenerPoints, NoPointsFallsBackToTheMidTextAsOnePoint)
{
    const QString text = u"方案写成这样，你们是猪吗？"_s;
    ASSERT_TRUE(Softener::extractPoints(text).isEmpty());
    const RewriteOutput output = Softener::pointsOutput(text, {});
    EXPECT_EQ(output.text, std::nullopt);
    EXPECT_EQ(u8(output.points), u8({u"方案写成这样。"}));
}

TEST(SoftenerPoints, PointsThatLoseAFactFallBackToTheMidPoint)
{
    // Points handed in that drop the number 3: the mid text keeps it and becomes the single point.
    const QString text = u"3点前交"_s;
    const QString mid = Softener::softenMid(text);
    ASSERT_TRUE(mid.contains(u"3"));
    const RewriteOutput output = Softener::pointsOutput(text, {u"尽快交"_s});
    EXPECT_EQ(output.text, std::nullopt);
    EXPECT_EQ(u8(output.points), std::vector<std::string>{u8(mid)});
}

TEST(SoftenerPoints, MidTextThatFailsAsAPointBecomesTheText)
{
    // Even the mid text still holds a thorn (its clause carries facts, so it is kept as written):
    // neither the points nor the mid point pass, so the mid text is the text and there are no points.
    const QString text = u"废物3个"_s;
    const QString mid = Softener::softenMid(text);
    ASSERT_TRUE(FaithfulnessChecker::checkPoints(text, {mid}).has_value());
    const RewriteOutput output = Softener::pointsOutput(text, Softener::extractPoints(text));
    ASSERT_TRUE(output.text.has_value());
    EXPECT_EQ(u8(*output.text), u8(mid));
    EXPECT_TRUE(output.points.isEmpty());
}

TEST(SoftenerMid, SafeToCallFromSeveralThreadsAtOnce)
{
    const QString text = u"这是什么破方案？？做了一周就这？今天下班前必须重新给我一版！"_s;
    const QString expected = u"这版方案需要调整。今天下班前需要重新给我一版。"_s;
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 25; ++i) {
                if (Softener::softenMid(text) != expected)
                    ++mismatches;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

} // namespace
} // namespace wexora
