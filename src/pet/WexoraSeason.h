#pragma once

#include "stores/WexoraSeasonalSuggestion.h"

#include <QtCore/QDateTime>
#include <QtCore/QTimeZone>

#include <optional>

namespace wexora {

// The lunar-new-year costume's season around a date, in a time zone: from the local midnight of the day
// before the new year up to, not including, the midnight fifteen days after it. Only 2026 to 2030 are known;
// the years of the date before and after are looked at too.
std::optional<WexoraSeasonalSuggestion> currentSeasonalSuggestion(const QDateTime& date,
                                                                  const QTimeZone& zone = QTimeZone::systemTimeZone());

} // namespace wexora
