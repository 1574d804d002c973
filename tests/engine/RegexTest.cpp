#include "base/Regex.h"
#include "support/Utf8.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace wexora;

namespace {

std::vector<std::string> matchTexts(const Regex& regex, const QString& text)
{
    std::vector<std::string> out;
    for (const RegexMatch& m : regex.allMatches(text))
        out.push_back(m.captured(text).toString().toStdString());
    return out;
}

TEST(Regex, BadPatternGivesTheEnginesError)
{
    const auto result = makeRegex(q(u"(未闭合"));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message.toStdString(), "U_REGEX_MISMATCHED_PAREN");
    EXPECT_EQ(result.error().pattern, q(u"(未闭合"));

    const auto badClass = makeRegex(q(u"[a-"));
    ASSERT_FALSE(badClass.has_value());
    EXPECT_TRUE(badClass.error().message.startsWith(u"U_REGEX_")) << badClass.error().message.toStdString();
}

TEST(Regex, GoodPatternKeepsItsTextAndOption)
{
    const auto result = makeRegex(q(u"abc"), RegexOption::caseInsensitive);
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->isNull());
    EXPECT_EQ(result->patternText(), q(u"abc"));
    EXPECT_EQ(result->option(), RegexOption::caseInsensitive);
}

TEST(RegexDeathTest, RequireRegexStopsNamingFileAndLine)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The expected line is the line of the call itself, so both stay on one line.
    EXPECT_DEATH(requireRegex(q(u"(坏")), "RegexTest\\.cpp:" + std::to_string(__LINE__));
}

TEST(Regex, CaseInsensitiveOption)
{
    const Regex plain = requireRegex(q(u"(?<![a-z0-9_])sb"));
    const Regex folded = requireRegex(q(u"(?<![a-z0-9_])sb"), RegexOption::caseInsensitive);
    EXPECT_FALSE(plain.matchesIn(q(u"这方案SB吧")));
    EXPECT_TRUE(folded.matchesIn(q(u"这方案SB吧")));
    EXPECT_TRUE(folded.matchesIn(q(u"这方案Sb吧")));
    // Folding applies to the look-behind class too: a capital letter before blocks the match.
    EXPECT_FALSE(folded.matchesIn(q(u"USB接口")));
    EXPECT_TRUE(plain.matchesIn(q(u"Usb接口")));
}

TEST(Regex, PositionsAreUtf16Units)
{
    const Regex regex = requireRegex(q(u"abc"));
    const QString text = q(u"\U0001F600\U00020000abc");
    const auto match = regex.firstMatch(text);
    ASSERT_TRUE(match.has_value());
    EXPECT_EQ(match->start(), 4);
    EXPECT_EQ(match->end(), 7);
    EXPECT_EQ(match->length(), 3);
    EXPECT_EQ(match->captured(text), q(u"abc"));
}

TEST(Regex, HanPropertyIncludesAstralHan)
{
    const Regex regex = requireRegex(q(u"\\p{Han}+"));
    const QString text = q(u"abc中文def\U00020000\U00020001。");
    const auto matches = regex.allMatches(text);
    ASSERT_EQ(matches.size(), 2u);
    EXPECT_EQ(matches[0].start(), 3);
    EXPECT_EQ(matches[0].end(), 5);
    EXPECT_EQ(matches[1].start(), 8);
    EXPECT_EQ(matches[1].end(), 12);
    EXPECT_FALSE(regex.matchesIn(q(u"ｈｅｌｌｏ，。")));
}

TEST(Regex, LookBehindSeesTextBeforeTheStart)
{
    const Regex regex = requireRegex(q(u"(?<=你)好"));
    EXPECT_EQ(matchTexts(regex, q(u"你好她好你好")).size(), 2u);
    const QString text = q(u"你好");
    const auto fromOne = regex.firstMatch(text, 1);
    ASSERT_TRUE(fromOne.has_value());
    EXPECT_EQ(fromOne->start(), 1);
}

TEST(Regex, FirstMatchFromAnOffset)
{
    const Regex regex = requireRegex(q(u"\\d"));
    const QString text = q(u"a1b2");
    EXPECT_EQ(regex.firstMatch(text, 0)->start(), 1);
    EXPECT_EQ(regex.firstMatch(text, 2)->start(), 3);
    EXPECT_FALSE(regex.firstMatch(text, 4).has_value());
    EXPECT_FALSE(regex.firstMatch(text, 5).has_value());
    EXPECT_FALSE(regex.firstMatch(text, -1).has_value());
}

TEST(Regex, WholeAndPartialMatches)
{
    const Regex regex = requireRegex(q(u"周[一二三]"));
    EXPECT_TRUE(regex.matchesWhole(q(u"周一")));
    EXPECT_FALSE(regex.matchesWhole(q(u"周一前")));
    EXPECT_TRUE(regex.matchesIn(q(u"周一前")));
    EXPECT_FALSE(regex.matchesIn(QString()));
}

TEST(Regex, GroupsThatDidNotTakePart)
{
    const Regex regex = requireRegex(q(u"(a)|(b)"));
    const QString text = q(u"b");
    const auto match = regex.firstMatch(text);
    ASSERT_TRUE(match.has_value());
    ASSERT_EQ(match->groups.size(), 3u);
    EXPECT_FALSE(match->groups[1].matched());
    EXPECT_TRUE(match->captured(text, 1).isEmpty());
    EXPECT_EQ(match->captured(text, 2), q(u"b"));
    EXPECT_TRUE(match->captured(text, 7).isEmpty());
}

struct ReplaceCase {
    const char16_t* pattern;
    const char16_t* text;
    const char16_t* replacement;
    const char16_t* expected;
};

class RegexReplaceCases : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(RegexReplaceCases, ReplacesEveryMatch)
{
    const ReplaceCase& c = GetParam();
    const Regex regex = requireRegex(q(c.pattern));
    EXPECT_EQ(regex.replaceAll(q(c.text), q(c.replacement)).toStdString(), q(c.expected).toStdString());
}

INSTANTIATE_TEST_SUITE_P(
    Templates, RegexReplaceCases,
    ::testing::Values(ReplaceCase{u"(\\w+)@(\\w+)", u"a@b, c@d", u"$2 at $1", u"b at a, d at c"},
                      ReplaceCase{u"你(就|才)不能", u"你就不能快点吗", u"能不能$1", u"能不能就快点吗"},
                      ReplaceCase{u"！+", u"快点！！！好！", u"。", u"快点。好。"},
                      // "\" takes the next character literally.
                      ReplaceCase{u"(a)", u"xax", u"\\$1\\\\", u"x$1\\x"},
                      // A number past the last group takes as many digits as name a group.
                      ReplaceCase{u"(a)", u"a", u"$12", u"a2"}, ReplaceCase{u"(a)", u"a", u"$0$0", u"aa"},
                      ReplaceCase{u"(a)(b)?", u"a", u"[$2]", u"[]"}, ReplaceCase{u"z", u"没有匹配", u"x", u"没有匹配"},
                      // Empty matches: one at every position, the text between them kept.
                      ReplaceCase{u"x*", u"ab", u"-", u"-a-b-"}, ReplaceCase{u"x*", u"", u"-", u"-"},
                      // Positions after astral characters stay right.
                      ReplaceCase{u"(好)", u"\U0001F600好\U0001F600好", u"<$1>", u"\U0001F600<好>\U0001F600<好>"}));

TEST(Regex, EmptyMatchesAreEnumerated)
{
    const Regex regex = requireRegex(q(u"x*"));
    const auto matches = regex.allMatches(q(u"ab"));
    ASSERT_EQ(matches.size(), 3u);
    for (size_t i = 0; i < matches.size(); ++i) {
        EXPECT_EQ(matches[i].start(), static_cast<qsizetype>(i));
        EXPECT_EQ(matches[i].length(), 0);
    }
}

TEST(Regex, ForEachMatchStopsWhenAsked)
{
    const Regex regex = requireRegex(q(u"\\d"));
    int seen = 0;
    regex.forEachMatch(q(u"1234"), [&](const RegexMatch&) { return ++seen < 2; });
    EXPECT_EQ(seen, 2);
}

TEST(Regex, NullRegexMatchesNothing)
{
    const Regex regex;
    EXPECT_TRUE(regex.isNull());
    EXPECT_FALSE(regex.matchesIn(q(u"abc")));
    EXPECT_TRUE(regex.allMatches(q(u"abc")).empty());
    EXPECT_EQ(regex.replaceAll(q(u"abc"), q(u"x")), q(u"abc"));
}

TEST(Regex, OneRegexFromManyThreadsAtOnce)
{
    const Regex regex = requireRegex(q(u"(?<=[，。])\\p{Han}{2}|\\d+"), RegexOption::caseInsensitive);
    QString text;
    for (int i = 0; i < 200; ++i)
        text += q(u"你好，世界。") + QString::number(i) + q(u"\U0001F600");
    const auto expected = regex.allMatches(text).size();
    const QString replaced = regex.replaceAll(text, q(u"<$0>"));
    ASSERT_EQ(expected, 400u);

    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                if (regex.allMatches(text).size() != expected || regex.replaceAll(text, q(u"<$0>")) != replaced)
                    ++wrong;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
