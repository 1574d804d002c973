#pragma once

#include "overlay/NativePetStatus.h"
#include "overlay/NativeShieldState.h"

#include <QtCore/QDateTime>

#include <optional>

namespace wexora {

struct ProtectedChat;

// The state of the shield over a read chat, first match: paused for all chats, not a protected chat,
// paused while presenting, a conversation switch being settled (full cover), else shielded with the built
// layout.
struct NativeShieldChoice {
    NativeShieldState state = NativeShieldState::hidden;
    // The pet's status; none in the shielded row, where it follows from the decisions (nativePetStatus).
    std::optional<NativePetStatus> status;
    bool opaque = false;
    bool buildsLayout = false;         // otherwise the empty layout
    bool pauseWhilePresenting = false; // the value the model publishes

    bool operator==(const NativeShieldChoice&) const = default;
};

NativeShieldChoice chooseShieldState(const std::optional<QDateTime>& pausedUntil, const QDateTime& now,
                                     const std::optional<ProtectedChat>& chat, bool settlerHasCandidate);

// The pet's status in the shielded row: unreadable, then a render issue (service down), then processing,
// then a new thorn, else idle.
NativePetStatus nativePetStatus(bool unreadable, const std::optional<NativePetStatus>& renderIssue,
                                bool renderProcessing, bool renderThorn);

} // namespace wexora
