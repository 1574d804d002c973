#pragma once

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

QString toString(AXError error);

} // namespace wexora
