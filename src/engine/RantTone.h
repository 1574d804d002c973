#pragma once

#include "base/EnumNames.h"

namespace wexora {

// The tone in which a rant becomes a message. Stored and sent by case name.
enum class RantTone { firm, soft, cooperative };

constexpr std::u16string_view caseName(RantTone value)
{
    switch (value) {
    case RantTone::firm:
        return u"firm";
    case RantTone::soft:
        return u"soft";
    case RantTone::cooperative:
        return u"cooperative";
    }
    return {};
}

} // namespace wexora
