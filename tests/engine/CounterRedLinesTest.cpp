#include "engine/CounterRedLines.h"
#include "support/Utf8.h"

#include <gtest/gtest.h>

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace wexora {
namespace {

using namespace Qt::StringLiterals;

// "kind:phrase" per hit, so a table row reads like the result.
std::vector<std::string> describe(const QList<RedLineHit>& hits)
{
    std::vector<std::string> out;
    for (const auto& hit : hits)
        out.push_back((toString(hit.kind) + u':' + hit.phrase).toStdString());
    return out;
}

struct FindCase {
    const char16_t* text;
    std::vector<std::string> hits;
};

void PrintTo(const FindCase& c, std::ostream* os)
{
    *os << u8(c.text);
}

class FindRedLines : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindRedLines, FindsPhrasesOutsideQuotations)
{
    const auto& c = GetParam();
    EXPECT_EQ(describe(findRedLines(QString::fromUtf16(c.text))), c.hits) << u8(QString::fromUtf16(c.text));
}

INSTANTIATE_TEST_SUITE_P(
    Table, FindRedLines,
    ::testing::Values(FindCase{u"你这是什么意思，后果自负。", {"threat:后果自负"}}, FindCase{u"方案明天给你。", {}},
                      FindCase{u"", {}},
                      // Quoted words of the other side are no red line, in either kind of quotation marks.
                      FindCase{u"他说“你脑子进水了”，我不认同。", {}},
                      FindCase{u"他说「你脑子进水了」，我不认同。", {}},
                      // Nested quotations stay masked until the outer one closes.
                      FindCase{u"「他说“滚开”还说滚开」滚开", {"personalAttack:滚开"}},
                      // A stray closing mark does not open anything.
                      FindCase{u"」滚开", {"personalAttack:滚开"}},
                      // Latin abbreviations in any case, as written, and only as whole words.
                      FindCase{u"SB，你等着瞧！", {"personalAttack:SB", "threat:等着瞧"}},
                      FindCase{u"TmD 烦死了", {"personalAttack:TmD"}}, FindCase{u"atmdb 和 sbx 都是代号", {}},
                      // Grouped by kind in lexicon order, left to right within a kind.
                      FindCase{u"等着瞧，你这个白痴，蠢货",
                               {"personalAttack:白痴", "personalAttack:蠢货", "threat:等着瞧"}},
                      FindCase{u"女人就是麻烦，乡巴佬，后果自负",
                               {"threat:后果自负", "discrimination:女人就是", "discrimination:乡巴佬"}},
                      // 残废 (discrimination) overlaps 废物 (personal attack, earlier in the lexicon): one hit only.
                      FindCase{u"残废物", {"personalAttack:废物"}}, FindCase{u"你们真蠢", {"personalAttack:你们真蠢"}},
                      FindCase{u"你妈妈让你回家", {}}));

TEST(MaskQuotations, BlanksQuotedTextAndKeepsEveryPosition)
{
    const QString text = u"a「b😀c」d“e「f」g”h」i"_s;
    const QString masked = maskQuotations(text);
    EXPECT_EQ(masked.size(), text.size());
    // 😀 is two UTF-16 units, so it becomes two blanks.
    EXPECT_EQ(u8(masked), u8(u"a「    」d“ 「 」 ”h」i"));
}

TEST(MaskQuotations, TextWithoutQuotationsIsUnchanged)
{
    EXPECT_EQ(u8(maskQuotations(u"你好，世界")), u8(u"你好，世界"));
}

struct StripCase {
    const char16_t* text;
    const char16_t* expected;
};

void PrintTo(const StripCase& c, std::ostream* os)
{
    *os << u8(c.text);
}

class StripRedLines : public ::testing::TestWithParam<StripCase> {};

TEST_P(StripRedLines, DropsRedLineClausesAndTidiesSeparators)
{
    const auto& c = GetParam();
    EXPECT_EQ(u8(stripRedLines(QString::fromUtf16(c.text))), u8(c.expected)) << u8(c.text);
}

INSTANTIATE_TEST_SUITE_P(Table, StripRedLines,
                         ::testing::Values(
                             // The dropped clause's 。 is carried over once the comma before it is trimmed.
                             StripCase{u"你这是什么意思，后果自负。", u"你这是什么意思。"},
                             StripCase{u"SB，你等着瞧！", u""}, StripCase{u"等着瞧", u""},
                             // A dropped final clause: the comma is trimmed and the text closed with 。.
                             StripCase{u"方案我再看看，你脑子有问题", u"方案我再看看。"},
                             // Without red lines the text comes back exactly, unfinished punctuation and all.
                             StripCase{u"好的，明天给你 ", u"好的，明天给你 "},
                             StripCase{u"后果自负！方案明天给你", u"方案明天给你。"},
                             // The sentence already ends, so the dropped clause's mark is not doubled.
                             StripCase{u"方案明天给你。你是不是傻？我说完了", u"方案明天给你。我说完了。"},
                             StripCase{u"你是白痴，方案明天给；", u"方案明天给。"},
                             // Quoted words stay; the unquoted insult goes.
                             StripCase{u"他说「后果自负」，滚开！", u"他说「后果自负」！"},
                             StripCase{u"数据我看了, 你真蠢, 明天再说", u"数据我看了, 明天再说。"}));

struct PlaceholderCase {
    const char16_t* text;
    std::vector<std::string> labels;
};

void PrintTo(const PlaceholderCase& c, std::ostream* os)
{
    *os << u8(c.text);
}

class FindPlaceholders : public ::testing::TestWithParam<PlaceholderCase> {};

TEST_P(FindPlaceholders, ListsEachLabelOnceInOrder)
{
    const auto& c = GetParam();
    EXPECT_EQ(u8(findPlaceholders(QString::fromUtf16(c.text))), c.labels) << u8(c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FindPlaceholders,
    ::testing::Values(
        PlaceholderCase{u"请在【待补：能交的时间】前回复，【待补：能交的时间】", {"能交的时间"}},
        PlaceholderCase{u"这版是按【待补：之前确认方向的场合】定的，改了【待补：次数】次，【待补：之前确认方向的场合】",
                        {"之前确认方向的场合", "次数"}},
        PlaceholderCase{u"方案明天给你。", {}}, PlaceholderCase{u"【待补：】不算", {}},
        PlaceholderCase{u"【待补：没有收尾", {}}));

TEST(FindPlaceholders, CanonicallyEqualLabelsCountOnce)
{
    // "é" precomposed and decomposed are the same label.
    const QStringList labels = findPlaceholders(u"【待补：caf\u00e9】【待补：cafe\u0301】");
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(u8(labels.front()), u8(u"caf\u00e9"));
}

struct RedLineStanceCase {
    std::optional<const char16_t*> stance;
    std::optional<const char16_t*> expected;
};

void PrintTo(const RedLineStanceCase& c, std::ostream* os)
{
    *os << (c.stance ? u8(*c.stance) : std::string("none"));
}

class CleanStance : public ::testing::TestWithParam<RedLineStanceCase> {};

TEST_P(CleanStance, StripsPrefixAndStopsAndLimitsLength)
{
    const auto& c = GetParam();
    std::optional<QString> input;
    if (c.stance)
        input = QString::fromUtf16(*c.stance);
    const auto cleaned = cleanStance(input);
    ASSERT_EQ(cleaned.has_value(), c.expected.has_value()) << (cleaned ? u8(*cleaned) : std::string("none"));
    if (cleaned) {
        EXPECT_EQ(u8(*cleaned), u8(*c.expected));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, CleanStance,
    ::testing::Values(
        RedLineStanceCase{std::nullopt, std::nullopt},
        RedLineStanceCase{u"立场没变：不接现在的要求。", u"不接现在的要求"},
        RedLineStanceCase{u"  立场: 明天给 \n", u"明天给"},
        RedLineStanceCase{u"立场没变:\t先把需求定下来．", u"先把需求定下来"},
        // The prefixes are tried in order, each once.
        RedLineStanceCase{u"立场没变：立场：先定需求...", u"先定需求"}, RedLineStanceCase{u"立场：", std::nullopt},
        RedLineStanceCase{u" 。。 ", std::nullopt},
        // A prefix not at the start stays.
        RedLineStanceCase{u"我的立场：不接", u"我的立场：不接"},
        // 40 characters stand, 41 do not.
        RedLineStanceCase{u"一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十",
                          u"一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十"},
        RedLineStanceCase{u"一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一",
                          std::nullopt}));

TEST(CleanStance, CountsCharactersNotCodeUnits)
{
    // 40 emoji are 80 UTF-16 units but 40 characters.
    QString forty;
    for (int i = 0; i < 40; ++i)
        forty += u"👍"_s;
    ASSERT_EQ(forty.size(), 80);
    EXPECT_EQ(cleanStance(forty), std::optional<QString>(forty));
    EXPECT_EQ(cleanStance(forty + u"👍"_s), std::nullopt);
}

TEST(RedLineHitKind, NamesRoundTrip)
{
    for (auto kind : allCases<RedLineHit::Kind>())
        EXPECT_EQ(fromString<RedLineHit::Kind>(toString(kind)), kind);
    EXPECT_EQ(toString(RedLineHit::Kind::personalAttack), u"personalAttack"_s);
    EXPECT_EQ(fromString<RedLineHit::Kind>(u"PersonalAttack"), std::nullopt);
}

} // namespace
} // namespace wexora
