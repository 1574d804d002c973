#pragma once

#include "base/EnumNames.h"

namespace wexora {

// What a model call is for. Sent by case name.
enum class LLMRequestKind { judge, rant, outgoing, counter };

constexpr std::u16string_view caseName(LLMRequestKind value)
{
    switch (value) {
    case LLMRequestKind::judge:
        return u"judge";
    case LLMRequestKind::rant:
        return u"rant";
    case LLMRequestKind::outgoing:
        return u"outgoing";
    case LLMRequestKind::counter:
        return u"counter";
    }
    return {};
}

} // namespace wexora
