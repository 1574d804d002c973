#pragma once

#include "base/EnumNames.h"

namespace wexora {

// Tone labels of a message, in their fixed listing order. Stored and sent by case name.
enum class ToneTag { strongDispleasure, impatient, urging, sarcastic, threatening, highUrgency };

constexpr std::u16string_view caseName(ToneTag value)
{
    switch (value) {
    case ToneTag::strongDispleasure:
        return u"strongDispleasure";
    case ToneTag::impatient:
        return u"impatient";
    case ToneTag::urging:
        return u"urging";
    case ToneTag::sarcastic:
        return u"sarcastic";
    case ToneTag::threatening:
        return u"threatening";
    case ToneTag::highUrgency:
        return u"highUrgency";
    }
    return {};
}

} // namespace wexora
