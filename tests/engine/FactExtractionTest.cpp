#include "engine/FactExtraction.h"
#include "support/Utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace wexora;
using namespace wexora::FaithfulnessChecker;

namespace {

struct FactsCase {
    const char16_t* text;
    std::vector<std::string> numbers;
    std::vector<std::string> deadlines;
    std::vector<std::string> dateWords;
    std::vector<std::string> mentions;
    bool negation;
    bool obligation;
};

class FactExtractionCases : public ::testing::TestWithParam<FactsCase> {};

TEST_P(FactExtractionCases, FindsTheFacts)
{
    const FactsCase& c = GetParam();
    const Facts facts = extractFacts(QString::fromUtf16(c.text));
    EXPECT_EQ(utf8(facts.numbers), c.numbers);
    EXPECT_EQ(utf8(facts.deadlines), c.deadlines);
    EXPECT_EQ(utf8(facts.dateWords), c.dateWords);
    EXPECT_EQ(utf8(facts.mentions), c.mentions);
    EXPECT_EQ(facts.hasNegation, c.negation);
    EXPECT_EQ(facts.hasObligation, c.obligation);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, FactExtractionCases,
    ::testing::Values(
        FactsCase{u"", {}, {}, {}, {}, false, false},
        // Exception phrases are no negation.
        FactsCase{u"不好意思，今天差不多能完成", {}, {}, {"今天"}, {}, false, false},
        // A-not-A questions are taken out before the negation search.
        FactsCase{u"你还要不要这个方案", {}, {}, {}, {}, false, false},
        FactsCase{u"你是不是不想做", {}, {}, {}, {}, true, false},
        FactsCase{u"你是不是没看文档", {}, {}, {}, {}, false, false},
        // The question only forms once the exception phrase 不错 is gone.
        FactsCase{u"对不不错对", {}, {}, {}, {}, false, false}, FactsCase{u"这件事先别做", {}, {}, {}, {}, true, false},
        FactsCase{u"请在12点前把3.5%的数据发给@李四", {"12", "3.5%"}, {"12点前"}, {}, {"@李四"}, false, true},
        FactsCase{u"明天下午3点之前交", {"3"}, {"明天下午3点之前"}, {"明天"}, {}, false, false},
        FactsCase{u"下班前发我", {}, {"下班前"}, {}, {}, false, false},
        // Bare suffixes and one-character matches are no deadline.
        FactsCase{u"之前说过", {}, {}, {}, {}, false, false}, FactsCase{u"以前的方案", {}, {}, {}, {}, false, false},
        FactsCase{u"三天内完成", {}, {}, {}, {}, false, false},
        FactsCase{u"本周五之内给到，周末别催", {}, {"本周五之内"}, {"本周五", "周末"}, {}, true, false},
        FactsCase{u"3月15日前务必提交，星期一开会", {"3", "15"}, {"3月15日前"}, {"3月15日", "星期一"}, {}, false, true},
        // Duplicates stay, in order of appearance.
        FactsCase{u"12和12还有7", {"12", "12", "7"}, {}, {}, {}, false, false},
        // A mention ends at white space, listed punctuation or another at sign.
        FactsCase{u"@王五，看下 @张三@李四 好", {}, {}, {}, {"@王五", "@张三", "@李四"}, false, false},
        FactsCase{
            u"@一二三四五六七八九十一二三四五六七", {}, {}, {}, {"@一二三四五六七八九十一二三四五六"}, false, false},
        FactsCase{u"你需要今晚之前确认", {}, {"今晚之前"}, {"今晚"}, {}, false, true}));

struct CoreCase {
    const char16_t* expression;
    const char16_t* core;
};

class DeadlineCoreCases : public ::testing::TestWithParam<CoreCase> {};

TEST_P(DeadlineCoreCases, StripsTheFirstMatchingSuffix)
{
    EXPECT_EQ(deadlineCore(QString::fromUtf16(GetParam().expression)).toStdString(),
              QString::fromUtf16(GetParam().core).toStdString());
}

INSTANTIATE_TEST_SUITE_P(Expressions, DeadlineCoreCases,
                         ::testing::Values(CoreCase{u"下班前", u"下班"}, CoreCase{u"明天下午3点之前", u"明天下午3点"},
                                           CoreCase{u"本周五之内", u"本周五"}, CoreCase{u"月底为止", u"月底"},
                                           CoreCase{u"下周一以前", u"下周一"}, CoreCase{u"3天内", u"3天"},
                                           // Nothing would be left: unchanged, and no shorter suffix is tried.
                                           CoreCase{u"之前", u"之前"}, CoreCase{u"前", u"前"}, CoreCase{u"内", u"内"},
                                           CoreCase{u"明天", u"明天"}, CoreCase{u"", u""}));

TEST(FactExtraction, DeadlineCoreOfEveryExtractedDeadlineIsInTheText)
{
    const QString text = QStringLiteral(u"今晚8点前发，明早之前回复，下班以前确认，月底为止");
    const Facts facts = extractFacts(text);
    ASSERT_EQ(facts.deadlines.size(), 4);
    for (const QString& deadline : facts.deadlines) {
        const QString core = deadlineCore(deadline);
        EXPECT_LT(core.size(), deadline.size()) << deadline.toStdString();
        EXPECT_TRUE(text.contains(core)) << core.toStdString();
    }
}

} // namespace
