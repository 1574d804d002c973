#pragma once

#include "base/EnumNames.h"

namespace wexora {

// How a moment is worked on. Stored and sent by case name.
enum class MomentMode { reply, rewrite, see };

constexpr std::u16string_view caseName(MomentMode value)
{
    switch (value) {
    case MomentMode::reply:
        return u"reply";
    case MomentMode::rewrite:
        return u"rewrite";
    case MomentMode::see:
        return u"see";
    }
    return {};
}

} // namespace wexora
