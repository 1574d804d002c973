#pragma once

#include "base/EnumNames.h"

namespace wexora {

// What a rant is really asking for. Stored and sent by case name.
enum class RantIntent { refuse, delay, object, needResources, clarify, vent };

constexpr std::u16string_view caseName(RantIntent value)
{
    switch (value) {
    case RantIntent::refuse:
        return u"refuse";
    case RantIntent::delay:
        return u"delay";
    case RantIntent::object:
        return u"object";
    case RantIntent::needResources:
        return u"needResources";
    case RantIntent::clarify:
        return u"clarify";
    case RantIntent::vent:
        return u"vent";
    }
    return {};
}

} // namespace wexora
