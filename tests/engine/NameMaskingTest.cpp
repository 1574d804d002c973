#include "engine/NameMasking.h"
#include "support/Utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace wexora;

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

Entries entries(const MaskMap& map)
{
    Entries out;
    for (const auto& [name, placeholder] : map.entries())
        out.emplace_back(name.toStdString(), placeholder.toStdString());
    return out;
}

QStringList names(const std::vector<const char16_t*>& list)
{
    QStringList out;
    for (const char16_t* name : list)
        out.append(QString::fromUtf16(name));
    return out;
}

struct MaskCase {
    const char16_t* text;
    std::vector<const char16_t*> members;
    const char16_t* masked;
    Entries map;
};

class NameMaskingCases : public ::testing::TestWithParam<MaskCase> {};

TEST_P(NameMaskingCases, MasksAndRestores)
{
    const MaskCase& c = GetParam();
    MaskMap map;
    const QString masked = maskNames(q(c.text), names(c.members), map);
    EXPECT_EQ(masked.toStdString(), q(c.masked).toStdString());
    EXPECT_EQ(entries(map), c.map);
    EXPECT_EQ(restoreNames(masked, map).toStdString(), q(c.text).toStdString());
}

INSTANTIATE_TEST_SUITE_P(
    Texts, NameMaskingCases,
    ::testing::Values(
        MaskCase{u"@张三 请看一下", {}, u"@P1 请看一下", {{"@张三", "@P1"}}},
        // The longer mention is numbered first.
        MaskCase{u"@张三丰 @张三", {}, u"@P1 @P2", {{"@张三丰", "@P1"}, {"@张三", "@P2"}}},
        // A repeated mention is one entry.
        MaskCase{u"@张三 说 @张三", {}, u"@P1 说 @P1", {{"@张三", "@P1"}}},
        // One-character member names are ignored.
        MaskCase{u"李四说的对", {u"李", u"李四"}, u"〔P1〕说的对", {{"李四", "〔P1〕"}}},
        // A mention runs until a separator or sixteen characters.
        MaskCase{u"@张三你看下", {}, u"@P1", {{"@张三你看下", "@P1"}}},
        MaskCase{u"@张三，李四你看下", {u"李四"}, u"@P1，〔P2〕你看下", {{"@张三", "@P1"}, {"李四", "〔P2〕"}}},
        // A member name already inside a mention is not found again.
        MaskCase{u"@王五 和王五", {u"王五"}, u"@P1 和〔P2〕", {{"@王五", "@P1"}, {"王五", "〔P2〕"}}},
        MaskCase{u"@王五 你好", {u"王五"}, u"@P1 你好", {{"@王五", "@P1"}}},
        // Longer names first, so a name containing a shorter one is never split.
        MaskCase{u"张三丰和张三", {u"张三", u"张三丰"}, u"〔P1〕和〔P2〕", {{"张三丰", "〔P1〕"}, {"张三", "〔P2〕"}}},
        // A member name that begins with an at sign gets the mention form.
        MaskCase{u"转告@ 老周", {u"@ 老周"}, u"转告@P1", {{"@ 老周", "@P1"}}},
        // Names that look like placeholders come back unchanged.
        MaskCase{u"@abcde @P", {}, u"@P1 @P2", {{"@abcde", "@P1"}, {"@P", "@P2"}}},
        MaskCase{u"@P2x @ab", {}, u"@P1 @P2", {{"@P2x", "@P1"}, {"@ab", "@P2"}}},
        MaskCase{u"张三说P1", {u"张三", u"P1"}, u"〔P1〕说〔P2〕", {{"张三", "〔P1〕"}, {"P1", "〔P2〕"}}},
        MaskCase{u"", {u"张三"}, u"", {}}));

TEST(NameMasking, RestoresAReply)
{
    MaskMap map;
    ASSERT_EQ(maskNames(q(u"@张三 请看一下"), {}, map), q(u"@P1 请看一下"));
    EXPECT_EQ(restoreNames(q(u"收到，@P1"), map), q(u"收到，@张三"));
}

TEST(NameMasking, AbsentNameTakesNoNumber)
{
    MaskMap map;
    maskNames(q(u"王五你好"), names({u"赵六", u"王五"}), map);
    EXPECT_EQ(entries(map), (Entries{{"王五", "〔P1〕"}}));
    EXPECT_EQ(maskNames(q(u"赵六也在"), names({u"赵六"}), map), q(u"〔P2〕也在"));
}

TEST(NameMasking, OneMapNumbersAcrossTextsAndKeepsPlaceholders)
{
    MaskMap map;
    EXPECT_EQ(maskNames(q(u"@李四 你看"), {}, map), q(u"@P1 你看"));
    EXPECT_EQ(maskNames(q(u"王五和@李四"), names({u"王五"}), map), q(u"〔P2〕和@P1"));
    EXPECT_EQ(maskNames(q(u"@赵六"), {}, map), q(u"@P3"));
    EXPECT_EQ(map.size(), 3);
}

TEST(NameMasking, LongerPlaceholdersAreRestoredFirst)
{
    // Twelve mentions: "@P1" must not be replaced inside "@P12" or "@P10".
    QString text;
    for (int i = 1; i <= 12; ++i)
        text += q(u"@人") + QString::number(100 + i) + u' ';
    MaskMap map;
    const QString masked = maskNames(text, {}, map);
    ASSERT_EQ(map.size(), 12);
    EXPECT_EQ(map.entries().first().second, QStringLiteral("@P1"));
    EXPECT_EQ(map.entries().last().second, QStringLiteral("@P12"));
    EXPECT_EQ(restoreNames(masked, map), text);
    EXPECT_EQ(restoreNames(QStringLiteral("@P12@P1 @P10"), map), QStringLiteral("@人112@人101 @人110"));
}

TEST(NameMasking, RestoreWithEmptyMapIsUnchanged)
{
    const MaskMap map;
    EXPECT_EQ(restoreNames(q(u"@P1 〔P2〕"), map), q(u"@P1 〔P2〕"));
}

TEST(NameMasking, RestoreLeavesUnknownPlaceholders)
{
    MaskMap map;
    map.insert(q(u"张三"), q(u"〔P1〕"));
    EXPECT_EQ(restoreNames(q(u"〔P1〕和〔P2〕"), map), q(u"张三和〔P2〕"));
}

TEST(NameMasking, MapKeepsTheFirstPlaceholderOfAName)
{
    MaskMap map;
    map.insert(q(u"张三"), q(u"〔P1〕"));
    map.insert(q(u"张三"), q(u"〔P9〕"));
    EXPECT_EQ(map.size(), 1);
    EXPECT_EQ(map.placeholderFor(q(u"张三")), q(u"〔P1〕"));
    EXPECT_FALSE(map.placeholderFor(q(u"李四")).has_value());
}

} // namespace
