#pragma once

#include "base/EnumNames.h"

namespace wexora {

// What the desktop pet and the compact tile show for the chat in front. `originalWeb` and
// `disconnected` come from the web client's path only.
enum class NativePetStatus {
    idle,               // protected chat in front, nothing to report
    unprotected,        // the chat in front is not protected
    takeover,           // a switch of conversation is being settled under a full cover
    thorn,              // a thorny message not seen before was softened in this render
    processing,         // a visible message waits for its outcome
    paused,             // shielding is paused for all chats
    presentationPaused, // this chat pauses while presenting
    originalWeb,        // the web client shows the original messages
    unreadable,         // the chat window cannot be read
    serviceDown,        // a visible message could not be judged: the model service is unavailable
    disconnected,       // the web client is not connected
};

constexpr std::u16string_view caseName(NativePetStatus value)
{
    switch (value) {
    case NativePetStatus::idle:
        return u"idle";
    case NativePetStatus::unprotected:
        return u"unprotected";
    case NativePetStatus::takeover:
        return u"takeover";
    case NativePetStatus::thorn:
        return u"thorn";
    case NativePetStatus::processing:
        return u"processing";
    case NativePetStatus::paused:
        return u"paused";
    case NativePetStatus::presentationPaused:
        return u"presentationPaused";
    case NativePetStatus::originalWeb:
        return u"originalWeb";
    case NativePetStatus::unreadable:
        return u"unreadable";
    case NativePetStatus::serviceDown:
        return u"serviceDown";
    case NativePetStatus::disconnected:
        return u"disconnected";
    }
    return {};
}

} // namespace wexora
