#pragma once

#include "base/EnumNames.h"

namespace wexora {

// The visual skin of every window and panel, stored by its string value.
enum class SkinID { glass, soft, fire, neon };

constexpr std::u16string_view caseName(SkinID value)
{
    switch (value) {
    case SkinID::glass:
        return u"glass";
    case SkinID::soft:
        return u"soft";
    case SkinID::fire:
        return u"fire";
    case SkinID::neon:
        return u"neon";
    }
    return {};
}

} // namespace wexora
