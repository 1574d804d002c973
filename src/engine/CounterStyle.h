#pragma once

#include "base/EnumNames.h"

namespace wexora {

// The style of a counter-reply. Stored and sent by case name.
enum class CounterStyle { evidence, soul, antiPUA, thickBlack };

constexpr std::u16string_view caseName(CounterStyle value)
{
    switch (value) {
    case CounterStyle::evidence:
        return u"evidence";
    case CounterStyle::soul:
        return u"soul";
    case CounterStyle::antiPUA:
        return u"antiPUA";
    case CounterStyle::thickBlack:
        return u"thickBlack";
    }
    return {};
}

} // namespace wexora
