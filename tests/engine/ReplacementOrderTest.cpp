#include "engine/ReplacementOrder.h"

#include <gtest/gtest.h>

#include <QtCore/QList>
#include <QtCore/QString>

#include <string>
#include <vector>

namespace wexora {
namespace {

using namespace Qt::StringLiterals;

std::vector<std::string> secondTexts(const QList<ReplacementPair>& pairs)
{
    std::vector<std::string> out;
    for (const auto& pair : pairs)
        out.push_back(pair.second.toStdString());
    return out;
}

std::vector<std::string> firstTexts(const QList<ReplacementPair>& pairs)
{
    std::vector<std::string> out;
    for (const auto& pair : pairs)
        out.push_back(pair.first.toStdString());
    return out;
}

TEST(ReplacementOrder, LongestSecondTextFirstAndEqualCountsKeepTheirOrder)
{
    QList<ReplacementPair> pairs{
        {u"a"_s, u"@P1"_s},     {u"b"_s, u"@P12"_s}, {u"c"_s, u"@P2"_s},
        {u"d"_s, u"〔P10〕"_s}, {u"e"_s, u"@P3"_s},  {u"f"_s, u"@P11"_s},
    };
    sortReplacementsLongestFirst(pairs);
    EXPECT_EQ(firstTexts(pairs), (std::vector<std::string>{"d", "b", "f", "a", "c", "e"}));
}

TEST(ReplacementOrder, StableAcrossALongList)
{
    // Long enough that an unstable sort would reorder equal counts.
    QList<ReplacementPair> pairs;
    for (int i = 0; i < 60; ++i)
        pairs.append({QString::number(i), QString(1 + (i * 7) % 3, QChar(u'x'))});
    sortReplacementsLongestFirst(pairs);

    std::vector<std::string> expected;
    for (int count : {3, 2, 1}) {
        for (int i = 0; i < 60; ++i) {
            if (1 + (i * 7) % 3 == count)
                expected.push_back(std::to_string(i));
        }
    }
    EXPECT_EQ(firstTexts(pairs), expected);
}

TEST(ReplacementOrder, CountsCharactersNotCodeUnits)
{
    // "👍👍" is two characters in four UTF-16 units; "e\u0301" (e + combining acute) is one character.
    QList<ReplacementPair> pairs{
        {u"two"_s, u"👍👍"_s},
        {u"three"_s, u"abc"_s},
        {u"one"_s, u"e\u0301"_s},
        {u"alsoTwo"_s, u"xy"_s},
    };
    sortReplacementsLongestFirst(pairs);
    EXPECT_EQ(firstTexts(pairs), (std::vector<std::string>{"three", "two", "alsoTwo", "one"}));
}

TEST(ReplacementOrder, EmptyAndSingleListsAreLeftAlone)
{
    QList<ReplacementPair> none;
    sortReplacementsLongestFirst(none);
    EXPECT_TRUE(none.isEmpty());

    QList<ReplacementPair> one{{u"张三"_s, u"@P1"_s}};
    sortReplacementsLongestFirst(one);
    EXPECT_EQ(secondTexts(one), (std::vector<std::string>{"@P1"}));
}

TEST(ReplacementOrder, VectorFormSortsTheSameWay)
{
    std::vector<ReplacementPair> pairs{{u"a"_s, u"x"_s}, {u"b"_s, u"xyz"_s}, {u"c"_s, u"y"_s}, {u"d"_s, u"xy"_s}};
    sortReplacementsLongestFirst(pairs);
    std::vector<std::string> order;
    for (const auto& pair : pairs)
        order.push_back(pair.first.toStdString());
    EXPECT_EQ(order, (std::vector<std::string>{"b", "d", "a", "c"}));
}

// Restoring placeholders one by one in the sorted order: "@P1" is a prefix of "@P12" and must not
// be replaced inside it.
TEST(ReplacementOrder, PlaceholderRestoreLongestFirstNeverBreaksALongerPlaceholder)
{
    QList<ReplacementPair> pairs;
    for (int n = 1; n <= 12; ++n)
        pairs.append({u"人"_s + QString::number(n), u"@P"_s + QString::number(n)});
    sortReplacementsLongestFirst(pairs);

    QString text = u"@P12 和 @P1 还有 @P10、@P2"_s;
    for (const auto& [name, placeholder] : pairs)
        text.replace(placeholder, name);
    EXPECT_EQ(text.toStdString(), QString(u"人12 和 人1 还有 人10、人2"_s).toStdString());
}

} // namespace
} // namespace wexora
