#include "engine/SoftenerTextUnits.h"
#include "support/Utf8.h"

#include <gtest/gtest.h>

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <string>
#include <vector>

namespace wexora {
namespace {

struct SplitCase {
    const char16_t* text;
    std::initializer_list<const char16_t*> expected;
};

TEST(SoftenerTextUnits, SplitSentences)
{
    const SplitCase cases[] = {
        {u"好吗？？真的！\n  再说。", {u"好吗？？", u"真的！", u"再说。"}},
        {u"？？你好", {u"？？", u"你好"}},
        {u"", {}},
        {u" \n\n ", {}},
        {u"第一行\n第二行", {u"第一行", u"第二行"}},
        {u"第一行\r\n第二行", {u"第一行", u"第二行"}}, // "\r\n" is one character and still a line break
        {u"好的；收到;OK?", {u"好的；", u"收到;", u"OK?"}},
        {u"真的！\n！！", {u"真的！！！"}}, // closing marks on their own line join the sentence before
        {u"  没有标点  ", {u"没有标点"}},
        // A mark carrying a combining accent is another character, so it closes nothing.
        {u"好。\u0301再说", {u"好。\u0301再说"}},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
        EXPECT_EQ(u8(Softener::splitSentences(QString::fromUtf16(c.text))), u8(c.expected));
    }
}

TEST(SoftenerTextUnits, SplitClauses)
{
    const SplitCase cases[] = {
        {u"预算1,000，不够,再加、好", {u"预算1,000，", u"不够,", u"再加、", u"好"}},
        {u"到12,", {u"到12,"}},  // no digit after the comma: it separates
        {u"a,1", {u"a,", u"1"}}, // no digit before it
        {u"1,2,3", {u"1,2,3"}},
        {u" 你好 ，再见 ", {u" 你好 ，", u"再见 "}}, // nothing is trimmed
        {u"，", {u"，"}},
        {u"", {}},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
        EXPECT_EQ(u8(Softener::splitClauses(QString::fromUtf16(c.text))), u8(c.expected));
    }
}

TEST(SoftenerTextUnits, ClauseUnits)
{
    const SplitCase cases[] = {
        {u"好吗？？真的，不行！", {u"好吗", u"真的", u"不行"}},
        {u"我们先把，。\n明天 交 ！", {u"我们先把", u"明天 交"}},
        {u"，，。", {}},
        {u"预算1,000，够了", {u"预算1,000", u"够了"}},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
        EXPECT_EQ(u8(Softener::clauseUnits(QString::fromUtf16(c.text))), u8(c.expected));
    }
}

TEST(SoftenerTextUnits, EnsureFinalPunctuation)
{
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"，好的, ", u"好的。"}, {u"好？", u"好？"}, {u"好！", u"好！"}, {u"好。", u"好。"},   {u"好!", u"好!。"},
        {u"好?", u"好?。"},       {u"", u""},         {u"，、 ,", u""},   {u"好；", u"好；。"},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(QString::fromUtf16(text).toStdString());
        EXPECT_EQ(Softener::ensureFinalPunctuation(QString::fromUtf16(text)).toStdString(),
                  QString::fromUtf16(expected).toStdString());
    }
}

TEST(SoftenerTextUnits, RemoveCommas)
{
    EXPECT_EQ(Softener::removeCommas(u"a，b,c、d。").toStdString(), QString::fromUtf16(u"abcd。").toStdString());
    EXPECT_EQ(Softener::removeCommas(u"，,、").toStdString(), "");
}

} // namespace
} // namespace wexora
