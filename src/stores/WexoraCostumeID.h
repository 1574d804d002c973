#pragma once

#include "base/EnumNames.h"

namespace wexora {

// The desktop pet's costume, stored by its string value: the everyday look and the lunar-new-year one.
enum class WexoraCostumeID { standard, cny };

constexpr std::u16string_view caseName(WexoraCostumeID value)
{
    switch (value) {
    case WexoraCostumeID::standard:
        return u"standard";
    case WexoraCostumeID::cny:
        return u"cny";
    }
    return {};
}

} // namespace wexora
