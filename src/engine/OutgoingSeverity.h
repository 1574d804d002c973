#pragma once

#include "base/EnumNames.h"

namespace wexora {

// How thorny the user's own draft is. Stored and sent by case name.
enum class OutgoingSeverity { none, light, heavy };

constexpr std::u16string_view caseName(OutgoingSeverity value)
{
    switch (value) {
    case OutgoingSeverity::none:
        return u"none";
    case OutgoingSeverity::light:
        return u"light";
    case OutgoingSeverity::heavy:
        return u"heavy";
    }
    return {};
}

} // namespace wexora
