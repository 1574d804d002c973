#include "pet/WexoraSeason.h"

#include <QtCore/QDate>

#include <array>

namespace wexora {

namespace {

struct SeasonNewYear {
    int year;
    int month;
    int day;
};

constexpr std::array<SeasonNewYear, 5> kSeasonLunarNewYears{
    {{2026, 2, 17}, {2027, 2, 6}, {2028, 1, 26}, {2029, 2, 13}, {2030, 2, 3}}};

} // namespace

std::optional<WexoraSeasonalSuggestion> currentSeasonalSuggestion(const QDateTime& date, const QTimeZone& zone)
{
    if (!date.isValid())
        return std::nullopt;
    const int year = date.toTimeZone(zone).date().year();
    for (const int y : {year - 1, year, year + 1}) {
        for (const SeasonNewYear& entry : kSeasonLunarNewYears) {
            if (entry.year != y)
                continue;
            const QDate day(entry.year, entry.month, entry.day);
            const QDateTime start = day.addDays(-1).startOfDay(zone);
            const QDateTime end = day.addDays(15).startOfDay(zone);
            if (!start.isValid() || !end.isValid())
                continue;
            if (start <= date && date < end)
                return WexoraSeasonalSuggestion{.id = QStringLiteral("cny-%1").arg(y),
                                                .costume = WexoraCostumeID::cny,
                                                .startsAt = start,
                                                .endsAt = end};
        }
    }
    return std::nullopt;
}

} // namespace wexora
