#pragma once

#include <QtCore/QHashFunctions>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include <array>
#include <optional>

namespace wexora {

// How thorny the user's own draft is. Stored and sent by case name.
enum class OutgoingSeverity { none, light, heavy };

inline constexpr std::array<OutgoingSeverity, 3> allOutgoingSeveritys{OutgoingSeverity::none, OutgoingSeverity::light,
                                                                      OutgoingSeverity::heavy};

QString toString(OutgoingSeverity value);
// Exactly the case names; anything else is none.
std::optional<OutgoingSeverity> outgoingSeverityFromString(QStringView text);

inline size_t qHash(OutgoingSeverity value, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(value), seed);
}

} // namespace wexora
