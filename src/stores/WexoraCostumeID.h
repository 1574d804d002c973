#pragma once

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <array>
#include <optional>

namespace wexora {

// The desktop pet's costume, stored by its string value: the everyday look and the lunar-new-year one.
enum class WexoraCostumeID { standard, cny };

inline constexpr std::array<WexoraCostumeID, 2> allWexoraCostumes{WexoraCostumeID::standard, WexoraCostumeID::cny};

QString toString(WexoraCostumeID value);
// Exactly "standard" or "cny"; anything else is no costume.
std::optional<WexoraCostumeID> wexoraCostumeFromString(QStringView text);

} // namespace wexora
