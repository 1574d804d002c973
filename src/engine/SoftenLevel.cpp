#include "engine/SoftenLevel.h"

namespace wexora {

std::optional<QString> rewriteAtLevel(SoftenLevel level, const std::optional<QString>& light,
                                      const std::optional<QString>& mid)
{
    switch (level) {
    case SoftenLevel::light:
        return light ? light : mid;
    case SoftenLevel::mid:
        return mid ? mid : light;
    case SoftenLevel::points:
        break;
    }
    return std::nullopt;
}

} // namespace wexora
