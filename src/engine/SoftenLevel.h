#pragma once

#include "base/EnumNames.h"

#include <QtCore/QString>

#include <optional>

namespace wexora {

// How far a thorny message is rewritten. Stored and sent by case name.
enum class SoftenLevel { light, mid, points };

constexpr std::u16string_view caseName(SoftenLevel value)
{
    switch (value) {
    case SoftenLevel::light:
        return u"light";
    case SoftenLevel::mid:
        return u"mid";
    case SoftenLevel::points:
        return u"points";
    }
    return {};
}

// The rewrite shown at a level: the level's own, or the other one when it is missing; none for points.
std::optional<QString> rewriteAtLevel(SoftenLevel level, const std::optional<QString>& light,
                                      const std::optional<QString>& mid);

} // namespace wexora
