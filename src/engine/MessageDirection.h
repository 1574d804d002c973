#pragma once

#include "base/EnumNames.h"

namespace wexora {

// Who wrote a chat message, as far as the chat reader can tell. Stored by case name.
enum class MessageDirection { incoming, outgoing, unknown };

constexpr std::u16string_view caseName(MessageDirection value)
{
    switch (value) {
    case MessageDirection::incoming:
        return u"incoming";
    case MessageDirection::outgoing:
        return u"outgoing";
    case MessageDirection::unknown:
        return u"unknown";
    }
    return {};
}

} // namespace wexora
