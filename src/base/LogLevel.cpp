#include "base/LogLevel.h"

namespace wexora {

QString upperName(LogLevel value)
{
    return toString(value).toUpper();
}

} // namespace wexora
