#include "engine/SoftenerLight.h"
#include "support/Utf8.h"

#include <gtest/gtest.h>

#include <QtCore/QString>

#include <string>

using namespace Qt::StringLiterals;

namespace wexora {
namespace {

struct TextCase {
    const char16_t* input;
    const char16_t* expected;
};

TEST(SoftenerLight, KeepsInformationAndRewritesHostility)
{
    const TextCase cases[] = {
        {u"好的，收到", u"好的，收到"},
        {u"这是什么破方案？？做了一周就这？今天下班前必须重新给我一版！",
         u"这是什么方案？做了一周就这样？今天下班前必须重新给我一版。"},
        {u"你是猪吗，明天必须交", u"明天必须交"},
        {u"你这个傻逼，3点前把报告发我", u"3点前把报告发我"},
        {u"少废话，赶紧改", u"简单说，赶紧改"},
        {u"别找借口，周五之前交", u"不用找理由，周五之前交"},
        {u"再不交就滚", u"再不交可能会影响你的工作"},
        {u"如果做不完，就别来了", u"如果做不完可能会影响你的工作"},
        {u"3点前交，否则后果自负！", u"3点前交，否则可能会有后果。"},
        {u"马上改！！", u"马上改。"},
        {u"你是不是没看文档？明天上午10点前改完", u"请再看一下文档。明天上午10点前改完"},
        {u"这都第三次了，明天交", u"这已经是第三次了，明天交"},
        // The insult clause goes, but the condition before it holds the request word 改.
        {u"如果要改，傻逼", u"如果要改，傻逼"},
        // A condition that loses its consequence and carries nothing goes with it.
        {u"如果这样，傻逼", u"（对方语气比较冲，内容已省略）"},
        // Allow-listed compounds are masked while the rules run and restored afterwards.
        {u"我妈的生日你少废话", u"我妈的生日你简单说"},
        {u"我们回滚一下，别找借口", u"我们回滚一下，不用找理由"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(u8(c.input));
        EXPECT_EQ(u8(Softener::softenLight(QString::fromUtf16(c.input))), u8(c.expected));
    }
}

TEST(SoftenerLight, NothingLeftGivesTheNotice)
{
    const QString notice = Softener::omittedNotice();
    EXPECT_EQ(u8(notice), u8(u"（对方语气比较冲，内容已省略）"));
    for (const char16_t* text : {u"傻逼", u"垃圾！", u"你们这群废物", u"滚！", u"", u"  \n ", u"！！"}) {
        SCOPED_TRACE(u8(text));
        EXPECT_EQ(u8(Softener::softenLight(QString::fromUtf16(text))), u8(notice));
    }
}

TEST(SoftenerLight, ClausesCarryingFactsStayAsWritten)
{
    // The insult cannot be cleaned out of these clauses, but what is left holds a deadline, a number
    // or a request: the clause stays word for word rather than being dropped.
    for (const char16_t* text : {u"明天你这个废物必须交", u"3个废物", u"明天这帮废物必须交"}) {
        SCOPED_TRACE(u8(text));
        const auto softened = Softener::softenClause(QString::fromUtf16(text));
        ASSERT_TRUE(softened.has_value());
        EXPECT_EQ(u8(*softened), u8(text));
    }
    // Once the insult frame is gone the rest carries the facts and is kept alone.
    const TextCase cases[] = {
        {u"@张三 你个废物", u"@张三"},
        {u"傻逼不行", u"不行"},
        {u"你这个废物明天交！", u"明天交！"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(u8(c.input));
        EXPECT_EQ(u8(Softener::softenClause(QString::fromUtf16(c.input)).value_or(u"-"_s)), u8(c.expected));
    }
}

TEST(SoftenerLight, SoftenClauseDropsOrRewrites)
{
    EXPECT_EQ(Softener::softenClause(u"傻逼，"), std::nullopt);
    EXPECT_EQ(Softener::softenClause(u"你们是猪吗？"), std::nullopt);
    EXPECT_EQ(u8(Softener::softenClause(u"好的，").value_or(u"-"_s)), u8(u"好的，"));
    EXPECT_EQ(u8(Softener::softenClause(u"少废话，").value_or(u"-"_s)), u8(u"简单说，"));
    // Only harsh punctuation left after the rules: kept without them being hostile.
    EXPECT_EQ(u8(Softener::softenClause(u"就这？").value_or(u"-"_s)), u8(u"就这样？"));
}

TEST(SoftenerLight, ThreatClausesAreDroppedUnlessTheyCarryInformation)
{
    // The phrase rules leave the threat standing, so the clause goes unless what is left without it
    // holds facts: then it stays exactly as written.
    EXPECT_EQ(Softener::softenClause(u"你等着瞧"), std::nullopt);
    EXPECT_EQ(u8(Softener::softenClause(u"明天不交等着瞧").value_or(u"-"_s)), u8(u"明天不交等着瞧"));
    EXPECT_EQ(u8(Softener::softenLight(u"你等着瞧，明天交")), u8(u"明天交"));
}

TEST(SoftenerLight, WhatTheRulesLeaveMustStillSaySomething)
{
    // Only a dangling word is left once the swear word is deleted.
    EXPECT_EQ(Softener::softenClause(u"卧槽把"), std::nullopt);
    // Without its insult frame the rest reads fine but carries no fact or request.
    EXPECT_EQ(Softener::softenClause(u"你个废物方案写得很好"), std::nullopt);
    // An insult inside the clause cannot be cut out; a negation keeps the clause as written.
    EXPECT_EQ(u8(Softener::softenClause(u"不要像个废物一样").value_or(u"-"_s)), u8(u"不要像个废物一样"));
}

TEST(SoftenerLight, SentencesCloseWhenTheirLastClauseIsDropped)
{
    EXPECT_EQ(u8(Softener::softenSentence(u"方案写成这样，你们是猪吗？")), u8(u"方案写成这样。"));
    EXPECT_EQ(u8(Softener::softenSentence(u"好的，收到！！")), u8(u"好的，收到。"));
    EXPECT_EQ(u8(Softener::softenSentence(u"傻逼！")), "");
    // The threat comma goes first so the conditional threat is one clause.
    EXPECT_EQ(u8(Softener::softenSentence(u"做不完，就别来了")), u8(u"做不完可能会影响你的工作"));
    // Without a thorn the comma stays: 不改完 is no failure phrase.
    EXPECT_EQ(u8(Softener::softenSentence(u"不改完，就别来了")), u8(u"不改完，就别来了"));
}

TEST(SoftenerLight, StripInsultFrame)
{
    const TextCase cases[] = {
        {u"你这个傻逼吧，", u""},   {u"傻逼，快点做", u"快点做"}, {u"快点做，你们这群废物", u"快点做"},
        {u"SB，方案呢", u"方案呢"}, {u"方案呢", u"方案呢"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(u8(c.input));
        EXPECT_EQ(u8(Softener::stripInsultFrame(QString::fromUtf16(c.input))), u8(c.expected));
    }
}

TEST(SoftenerLight, FragmentTestCountsScalars)
{
    EXPECT_TRUE(Softener::isFragment(u"好"));
    EXPECT_TRUE(Softener::isFragment(u""));
    // One scalar outside the BMP is two UTF-16 units but still one scalar.
    EXPECT_TRUE(Softener::isFragment(u"\U0001F600"));
    EXPECT_FALSE(Softener::isFragment(u"\U0001F600\U0001F600"));
    // A letter with a combining accent is one character but two scalars.
    EXPECT_FALSE(Softener::isFragment(u"e\u0301"));
    EXPECT_TRUE(Softener::isFragment(u"我们先把"));
    EXPECT_TRUE(Softener::isFragment(u"这个方案真的"));
    EXPECT_TRUE(Softener::isFragment(u"了吧"));
    EXPECT_FALSE(Softener::isFragment(u"了解一下"));
    EXPECT_FALSE(Softener::isFragment(u"方案写成这样"));
}

TEST(SoftenerLight, HostileTestIgnoresHarshPunctuation)
{
    EXPECT_FALSE(Softener::hasHostileThorn(u"好的？？"));
    EXPECT_FALSE(Softener::hasHostileThorn(u"我们回滚一下"));
    EXPECT_TRUE(Softener::hasHostileThorn(u"滚"));
    EXPECT_TRUE(Softener::hasHostileThorn(u"可真行"));
}

TEST(SoftenerLight, TextWithPrivateUseCharactersIsNotMasked)
{
    // No masking at all for such a text: 滚 inside 回滚 counts, and the private-use unit itself is
    // never mistaken for a masked one.
    EXPECT_EQ(u8(Softener::softenLight(u"\uE000我们回滚一下")), u8(Softener::omittedNotice()));
    EXPECT_EQ(u8(Softener::softenLight(u"\uE000好的！！")), u8(u"\uE000好的。"));
    EXPECT_EQ(u8(Softener::softenLight(u"我们回滚一下")), u8(u"我们回滚一下"));
}

TEST(SoftenerLight, UnmaskingRepairsIllFormedText)
{
    // A lone surrogate in a text that was masked comes back as U+FFFD; the compound is restored.
    const QString text = u"我们回滚"_s + QChar(0xD800);
    const QString softened = Softener::softenLight(text);
    // Compared unit by unit: a UTF-8 conversion would hide the lone surrogate.
    EXPECT_EQ(softened.size(), 5);
    EXPECT_EQ(softened.right(1).front().unicode(), 0xFFFD);
    EXPECT_EQ(u8(softened), u8(u"我们回滚\uFFFD"));
}

} // namespace
} // namespace wexora
