#pragma once

#include "chatapps/FeishuAuthState.h"

namespace wexora {

// Keeps a ready page ready through a few unreadable hints (a slow script answer, a reload in
// progress), while every other change is taken at once.
struct FeishuAuthDebouncer {
    int unknownTolerance = 3;
    FeishuAuthState current = FeishuAuthState::unknown;
    int unknownStreak = 0;

    // Takes one reading and returns the debounced state.
    FeishuAuthState step(FeishuAuthState reading);
    // Back to unknown with no streak; the tolerance stays.
    void reset();

    bool operator==(const FeishuAuthDebouncer&) const = default;
};

} // namespace wexora
