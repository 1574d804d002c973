#pragma once

#include "base/EnumNames.h"

namespace wexora {

// The shield over the chat in front: no overlay (no chat window attached or no usable read), shielded,
// not a protected chat, paused for all chats, or paused while this chat is presented. `protected` is a
// keyword, hence the shielded chat's case name.
enum class NativeShieldState { hidden, protectedChat, unprotected, paused, presentationPaused };

constexpr std::u16string_view caseName(NativeShieldState value)
{
    switch (value) {
    case NativeShieldState::hidden:
        return u"hidden";
    case NativeShieldState::protectedChat:
        return u"protected";
    case NativeShieldState::unprotected:
        return u"unprotected";
    case NativeShieldState::paused:
        return u"paused";
    case NativeShieldState::presentationPaused:
        return u"presentationPaused";
    }
    return {};
}

} // namespace wexora
