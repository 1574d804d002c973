#include "overlay/NativeShieldStateRules.h"

#include "stores/ProtectedChat.h"

namespace wexora {

NativeShieldChoice chooseShieldState(const std::optional<QDateTime>& pausedUntil, const QDateTime& now,
                                     const std::optional<ProtectedChat>& chat, bool settlerHasCandidate)
{
    if (pausedUntil && *pausedUntil > now)
        return {.state = NativeShieldState::paused, .status = NativePetStatus::paused};
    if (!chat)
        return {.state = NativeShieldState::unprotected, .status = NativePetStatus::unprotected};
    if (chat->pauseWhilePresenting) {
        return {.state = NativeShieldState::presentationPaused,
                .status = NativePetStatus::presentationPaused,
                .pauseWhilePresenting = true};
    }
    // While a switch settles nothing of the old chat may show: cover the whole message area.
    if (settlerHasCandidate)
        return {.state = NativeShieldState::protectedChat, .status = NativePetStatus::takeover, .opaque = true};
    return {.state = NativeShieldState::protectedChat, .opaque = true, .buildsLayout = true};
}

NativePetStatus nativePetStatus(bool unreadable, const std::optional<NativePetStatus>& renderIssue,
                                bool renderProcessing, bool renderThorn)
{
    if (unreadable)
        return NativePetStatus::unreadable;
    if (renderIssue)
        return *renderIssue;
    if (renderProcessing)
        return NativePetStatus::processing;
    if (renderThorn)
        return NativePetStatus::thorn;
    return NativePetStatus::idle;
}

} // namespace wexora
