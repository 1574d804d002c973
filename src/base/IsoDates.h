#pragma once

// The date form every store writes: ISO 8601 internet date-time in UTC with whole seconds and "Z".

#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include <optional>

namespace wexora {

// "2025-03-01T09:30:00Z": UTC, whole seconds (any fraction is dropped), Gregorian digits whatever the
// user's locale. Empty for an invalid date.
QString internetDateTimeText(const QDateTime& instant);
// Reads "yyyy-MM-ddTHH:mm:ss" followed by "Z" or an offset "+HH:MM" / "-HH:MM" (the "T" and "Z" in either
// case); no fraction of a second, nothing else. None for any other text or an impossible date.
std::optional<QDateTime> internetDateTimeFromText(QStringView text);
// The value of `count` ASCII digits at `pos` (which must lie inside the text), or -1 when one is not a digit.
int asciiDigits(QStringView text, qsizetype pos, qsizetype count);

} // namespace wexora
