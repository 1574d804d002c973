#pragma once

#include "engine/EnumNames.h"

namespace wexora {

// How far a thorny message is rewritten. Stored and sent by case name.
enum class SoftenLevel { light, mid, points };

constexpr std::u16string_view caseName(SoftenLevel value)
{
    switch (value) {
    case SoftenLevel::light:
        return u"light";
    case SoftenLevel::mid:
        return u"mid";
    case SoftenLevel::points:
        return u"points";
    }
    return {};
}

} // namespace wexora
