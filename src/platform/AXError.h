#pragma once

#include "base/EnumNames.h"

#include <QtCore/QString>

namespace wexora {

// The outcome of an accessibility request: `success` (the default value) or why it gave nothing.
// Callers mostly treat every error alike; the one they tell apart is `invalidElement`: the element
// no longer exists (a closed window).
enum class AXError {
    success,
    failure,
    illegalArgument,
    invalidElement,
    cannotComplete, // the client did not answer within the element's messaging time-out
    attributeUnsupported,
    noValue,
    notImplemented,
    apiDisabled,
};

constexpr std::u16string_view caseName(AXError value)
{
    switch (value) {
    case AXError::success:
        return u"success";
    case AXError::failure:
        return u"failure";
    case AXError::illegalArgument:
        return u"illegalArgument";
    case AXError::invalidElement:
        return u"invalidElement";
    case AXError::cannotComplete:
        return u"cannotComplete";
    case AXError::attributeUnsupported:
        return u"attributeUnsupported";
    case AXError::noValue:
        return u"noValue";
    case AXError::notImplemented:
        return u"notImplemented";
    case AXError::apiDisabled:
        return u"apiDisabled";
    }
    return {};
}

} // namespace wexora
