#pragma once

#include <QtCore/QString>

#include <optional>

namespace wexora {

// The day label shown above a message, from the page's raw divider text: "今天", "昨天", a weekday or a date;
// a bare time of day means today. None for anything else, or an empty or overlong text.
std::optional<QString> normalizedDay(const std::optional<QString>& raw);

} // namespace wexora
