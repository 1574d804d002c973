#pragma once

#include <QtCore/QJsonValue>

#include <optional>

namespace wexora {

// A JSON number that is a whole 64-bit value, read exactly (also beyond a double's 53 bits, up to
// INT64_MAX). None for any other value, a fraction or a number out of range.
std::optional<qint64> jsonInteger(const QJsonValue& value);

} // namespace wexora
