#include "stores/JsonIntegers.h"

namespace wexora {

std::optional<qint64> jsonInteger(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    // toInteger() gives its fallback for a fraction or an out-of-range number; two fallbacks that differ
    // tell that case apart from a stored 0 or 1.
    const qint64 first = value.toInteger(0);
    if (first != value.toInteger(1))
        return std::nullopt;
    return first;
}

} // namespace wexora
