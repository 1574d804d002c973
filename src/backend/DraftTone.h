#pragma once

#include "base/EnumNames.h"

namespace wexora {

// The tone the user asks drafts to take. Sent by case name.
enum class DraftTone { direct, restrained, keep };

constexpr std::u16string_view caseName(DraftTone value)
{
    switch (value) {
    case DraftTone::direct:
        return u"direct";
    case DraftTone::restrained:
        return u"restrained";
    case DraftTone::keep:
        return u"keep";
    }
    return {};
}

} // namespace wexora
