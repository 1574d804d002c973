#include "platform/AXError.h"

namespace wexora {

QString toString(AXError error)
{
    switch (error) {
    case AXError::success:
        return QStringLiteral("success");
    case AXError::failure:
        return QStringLiteral("failure");
    case AXError::illegalArgument:
        return QStringLiteral("illegalArgument");
    case AXError::invalidElement:
        return QStringLiteral("invalidElement");
    case AXError::cannotComplete:
        return QStringLiteral("cannotComplete");
    case AXError::attributeUnsupported:
        return QStringLiteral("attributeUnsupported");
    case AXError::noValue:
        return QStringLiteral("noValue");
    case AXError::notImplemented:
        return QStringLiteral("notImplemented");
    case AXError::apiDisabled:
        return QStringLiteral("apiDisabled");
    }
    return QStringLiteral("failure");
}

} // namespace wexora
