#pragma once

#include "base/EnumNames.h"

namespace wexora {

// A stance that the user's own draft takes. Stored and sent by case name.
enum class StanceIntent { refuse, delay, object, needResources, clarify };

constexpr std::u16string_view caseName(StanceIntent value)
{
    switch (value) {
    case StanceIntent::refuse:
        return u"refuse";
    case StanceIntent::delay:
        return u"delay";
    case StanceIntent::object:
        return u"object";
    case StanceIntent::needResources:
        return u"needResources";
    case StanceIntent::clarify:
        return u"clarify";
    }
    return {};
}

} // namespace wexora
