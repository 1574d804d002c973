#include "pet/WexoraSeason.h"

#include <QtCore/QTimeZone>

#include "pet/PetTestCases.h"

#include <gtest/gtest.h>

namespace wexora {
namespace {

const QTimeZone kShanghai("Asia/Shanghai");

QDateTime local(int y, int m, int d, int h = 0, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), kShanghai);
}

struct SeasonCase {
    const char* name;
    QDateTime at;
    std::optional<int> year;
};

class Season : public testing::TestWithParam<SeasonCase> {};

TEST_P(Season, FindsTheLunarNewYearWindow)
{
    const auto suggestion = currentSeasonalSuggestion(GetParam().at, kShanghai);
    ASSERT_EQ(suggestion.has_value(), GetParam().year.has_value());
    if (!suggestion)
        return;
    EXPECT_EQ(suggestion->id, QStringLiteral("cny-%1").arg(*GetParam().year));
    EXPECT_EQ(suggestion->costume, WexoraCostumeID::cny);
}

INSTANTIATE_TEST_SUITE_P(Cases, Season,
                         testing::Values(SeasonCase{"dayBeforeStart", local(2026, 2, 15, 23, 59), std::nullopt},
                                         SeasonCase{"start", local(2026, 2, 16), 2026},
                                         SeasonCase{"lastMinute", local(2026, 3, 3, 23, 59), 2026},
                                         SeasonCase{"end", local(2026, 3, 4), std::nullopt},
                                         SeasonCase{"year2028", local(2028, 1, 25, 12), 2028},
                                         SeasonCase{"afterTable", local(2031, 1, 30), std::nullopt},
                                         SeasonCase{"noWindowNear", local(2027, 1, 1), std::nullopt},
                                         SeasonCase{"beforeTable", local(2025, 1, 29), std::nullopt},
                                         SeasonCase{"invalid", QDateTime(), std::nullopt}),
                         CaseName());

TEST(Season, RunsFromLocalMidnightToLocalMidnight)
{
    const auto suggestion = currentSeasonalSuggestion(local(2026, 2, 20), kShanghai);
    ASSERT_TRUE(suggestion);
    EXPECT_EQ(suggestion->startsAt, local(2026, 2, 16));
    EXPECT_EQ(suggestion->endsAt, local(2026, 3, 4));
    // The same instant read in another zone's midnights gives another window.
    const QTimeZone london("Europe/London");
    EXPECT_FALSE(
        currentSeasonalSuggestion(QDateTime(QDate(2026, 2, 15), QTime(23, 30), london).addSecs(-3600 * 8), london));
    EXPECT_TRUE(currentSeasonalSuggestion(local(2026, 2, 16, 0, 30), kShanghai));
    EXPECT_FALSE(currentSeasonalSuggestion(local(2026, 2, 16, 0, 30), london))
        << "15 February 16:30 in London is before its window";
}

} // namespace
} // namespace wexora
