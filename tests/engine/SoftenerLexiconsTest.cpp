#include "engine/SoftenerLexicons.h"
#include "engine/SoftenerRule.h"
#include "support/Utf8.h"

#include <gtest/gtest.h>

#include <QtCore/QString>

#include <string>

using namespace Qt::StringLiterals;

namespace wexora {
namespace {

struct RewriteCase {
    const char16_t* input;
    const char16_t* expected;
};

void expectRewrites(const Softener::RuleTable& table, std::initializer_list<RewriteCase> cases)
{
    for (const RewriteCase& c : cases) {
        const QString input = QString::fromUtf16(c.input);
        SCOPED_TRACE(u8(input));
        EXPECT_EQ(u8(Softener::applyRules(table, input)), u8(QString::fromUtf16(c.expected)));
    }
}

TEST(SoftenerLexicons, EveryTableAndExpressionCompiles)
{
    EXPECT_EQ(Softener::phraseRules().size(), 21u);
    EXPECT_EQ(Softener::punctuationRules().size(), 2u);
    EXPECT_EQ(Softener::commandRules().size(), 7u);
    for (const auto* table : {&Softener::phraseRules(), &Softener::punctuationRules(), &Softener::commandRules()}) {
        for (const Softener::Rule& rule : *table)
            EXPECT_FALSE(rule.regex.isNull()) << u8(rule.regex.patternText());
    }
    const Regex* singles[] = {
        &Softener::threatComma(),        &Softener::leadingInsult(),      &Softener::trailingInsult(),
        &Softener::insultWords(),        &Softener::danglingEnding(),     &Softener::danglingParticle(),
        &Softener::leadingParticle(),    &Softener::conditionalClause(),  &Softener::trailingPunctuation(),
        &Softener::edgeSeparators(),     &Softener::punctuationOnly(),    &Softener::trailingSeparators(),
        &Softener::requestWords(),       &Softener::workNouns(),          &Softener::bareTopic(),
        &Softener::leadingImperatives(), &Softener::leadingPunctuation(), &Softener::commaRun(),
        &Softener::leadingJunk(),        &Softener::commaBeforeStop(),    &Softener::trailingCommas(),
    };
    for (const Regex* regex : singles)
        EXPECT_FALSE(regex->isNull());
}

TEST(SoftenerLexicons, OnlyTheInsultFramesIgnoreCase)
{
    EXPECT_EQ(Softener::leadingInsult().option(), RegexOption::caseInsensitive);
    EXPECT_EQ(Softener::trailingInsult().option(), RegexOption::caseInsensitive);
    EXPECT_EQ(Softener::insultWords().option(), RegexOption::caseInsensitive);
    EXPECT_EQ(Softener::danglingEnding().option(), RegexOption::none);
    for (const auto* table : {&Softener::phraseRules(), &Softener::punctuationRules(), &Softener::commandRules()}) {
        for (const Softener::Rule& rule : *table)
            EXPECT_EQ(rule.regex.option(), RegexOption::none) << u8(rule.regex.patternText());
    }
}

TEST(SoftenerLexicons, PhraseRulesRewriteHostilePhrases)
{
    expectRewrites(Softener::phraseRules(),
                   {
                       {u"这是什么破方案", u"这是什么方案"},
                       {u"这破方案", u"这方案"},
                       {u"烂代码", u"代码"},
                       {u"垃圾代码", u"代码"},
                       {u"垃圾", u"垃圾"}, // no target noun after it: left to the insult handling
                       {u"那坨垃圾方案", u"那个方案"},
                       {u"这坨代码", u"这个代码"},
                       {u"一周就憋出这坨垃圾？？", u"一周就这样？？"},
                       {u"憋出这坨垃圾", u"憋出这坨垃圾"}, // rule 5 needs a Han character before it
                       {u"就这？", u"就这样？"},
                       {u"别跟我解释", u"不用解释"},
                       {u"不要跟我解释", u"不用解释"},
                       {u"别找借口", u"不用找理由"},
                       {u"我不想听你的解释", u"不用找理由"},
                       {u"我不想听", u"不用再说了"},
                       {u"少废话", u"简单说"},
                       {u"我不想再说第二遍了", u"不再重复"},
                       {u"别磨叽", u"请不要拖延"},
                       {u"卧槽这什么", u"这什么"},
                       {u"tmd", u""},
                       {u"TMD", u""},
                       {u"nmsl，快点", u"快点"},
                       {u"htmdoc", u"htmdoc"},
                       {u"cnm2", u"cnm2"},
                       {u"你能不能靠谱点？？", u"希望更稳妥一些。"},
                       {u"这都第三次了", u"这已经是第三次了"},
                       {u"都第3遍了", u"这已经是第3遍了"},
                       {u"说了多少次了", u"之前提过"},
                       {u"别再拖了", u"请不要再延后"},
                       {u"你是不是没看文档？", u"请再看一下文档，"},
                       {u"再不交就滚", u"再不交可能会影响你的工作"},
                       {u"如果做不完就别来了", u"如果做不完可能会影响你的工作"},
                       {u"不改完你就给我走人！", u"不改完可能会影响你的工作！"},
                       {u"我不想干了就滚", u"我不想干了就滚"},
                       {u"做完就滚", u"做完就滚"}, // no condition word: not a conditional threat
                       {u"再拖后果自负！", u"再拖可能会有后果！"},
                       {u"再拖的话后果自负", u"再拖可能会有后果"},
                       {u"后果自负", u"后果自负"}, // needs a clause of at least two characters before it
                   });
}

TEST(SoftenerLexicons, PunctuationRulesCalmHarshMarks)
{
    expectRewrites(Softener::punctuationRules(), {
                                                     {u"？？", u"？"},
                                                     {u"?!", u"？"},
                                                     {u"！？", u"？"},
                                                     {u"好！！", u"好。"},
                                                     {u"好!", u"好。"},
                                                     {u"好？", u"好？"},
                                                 });
}

TEST(SoftenerLexicons, CommandRulesTurnOrdersIntoRequests)
{
    expectRewrites(Softener::commandRules(), {
                                                 {u"今天必须给我重新做一版", u"今天请重新做一版"},
                                                 {u"必须给我一个说法", u"请给我一个说法"},
                                                 {u"马上改", u"尽快修改"},
                                                 {u"赶紧提交", u"尽快提交"},
                                                 {u"把方案给我", u"把方案发我"},
                                                 {u"给我重新写", u"重新写"},
                                                 {u"给我看看", u"给我看看"},
                                                 {u"你必须来", u"你需要来"},
                                             });
}

TEST(SoftenerLexicons, CleanUpsRunAfterEveryTable)
{
    expectRewrites({}, {
                           {u"好，，,的", u"好，的"},
                           {u"，。、 好", u"好"},
                           {u"好，、。", u"好。"},
                           {u"好、？", u"好？"},
                           {u"  好 \n", u"好"},
                           {u"", u""},
                       });
}

struct MatchCase {
    const Regex& (*lexicon)();
    const char* name;
    const char16_t* text;
    bool matches;
};

TEST(SoftenerLexicons, SingleExpressionsRecogniseTheirShapes)
{
    const MatchCase cases[] = {
        {Softener::leadingParticle, "leadingParticle", u"了吧", true},
        {Softener::leadingParticle, "leadingParticle", u"了解一下", false},
        {Softener::leadingParticle, "leadingParticle", u"的确", true},
        {Softener::punctuationOnly, "punctuationOnly", u"，。 ", true},
        {Softener::punctuationOnly, "punctuationOnly", u"好。", false},
        {Softener::punctuationOnly, "punctuationOnly", u"", false},
        {Softener::threatComma, "threatComma", u"不改完，就别来了", true},
        {Softener::threatComma, "threatComma", u"改完，就别来了", false},
        {Softener::threatComma, "threatComma", u"再拖，后果自负", true},
        {Softener::threatComma, "threatComma", u"不改完，明天再说", false},
        {Softener::danglingEnding, "danglingEnding", u"我们先把", true},
        {Softener::danglingEnding, "danglingEnding", u"但是", true},
        {Softener::danglingEnding, "danglingEnding", u"我们先做", false},
        {Softener::danglingParticle, "danglingParticle", u"这个方案真的", true},
        {Softener::danglingParticle, "danglingParticle", u"方案很好", false},
        {Softener::conditionalClause, "conditionalClause", u"如果做不完，", true},
        {Softener::conditionalClause, "conditionalClause", u"做不完的话，", true},
        {Softener::conditionalClause, "conditionalClause", u"做不完", false},
        {Softener::requestWords, "requestWords", u"明天交", true},
        {Softener::requestWords, "requestWords", u"你是猪吗", false},
        {Softener::workNouns, "workNouns", u"这个进度", true},
        {Softener::workNouns, "workNouns", u"这个东西", false},
        {Softener::bareTopic, "bareTopic", u"这个方案", true},
        {Softener::bareTopic, "bareTopic", u"这版代码！", true},
        {Softener::bareTopic, "bareTopic", u"方案写成这样", false},
        {Softener::leadingImperatives, "leadingImperatives", u"你必须重新提交", true},
        {Softener::leadingImperatives, "leadingImperatives", u"给我重新提交", true},
        {Softener::leadingImperatives, "leadingImperatives", u"给我看看", false},
        {Softener::edgeSeparators, "edgeSeparators", u"，好", true},
        {Softener::edgeSeparators, "edgeSeparators", u"好，好", false},
    };
    for (const MatchCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + u8(QString::fromUtf16(c.text)));
        EXPECT_EQ(c.lexicon().matchesIn(QString::fromUtf16(c.text)), c.matches);
    }
}

TEST(SoftenerLexicons, ThreatCommaKeepsTheConditionAndDropsTheComma)
{
    EXPECT_EQ(u8(Softener::threatComma().replaceAll(u"不改完，就别来了", u"$1")), u8(u"不改完就别来了"_s));
    EXPECT_EQ(u8(Softener::threatComma().replaceAll(u"你再拖，我就开了你", u"$1")), u8(u"你再拖我就开了你"_s));
}

TEST(SoftenerLexicons, ImperativesAtTheStartAreOneMatch)
{
    const auto match = Softener::leadingImperatives().firstMatch(u"你必须马上给我重新提交");
    ASSERT_TRUE(match.has_value());
    EXPECT_EQ(match->length(), 7); // 你 必须 马上 给我
}

} // namespace
} // namespace wexora
