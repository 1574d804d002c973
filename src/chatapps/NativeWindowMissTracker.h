#pragma once

#include <optional>

namespace wexora {

// Decides when a window that failed to read counts as gone: after `limit` misses, or, with a grace
// period, once the misses have lasted that long. The owner resets it after a good read.
struct NativeWindowMissTracker {
    int misses = 0;
    int limit = 3;
    std::optional<double> firstMissAt; // monotonic seconds
    std::optional<double> grace;       // seconds

    bool recordMiss(double now);
    void reset();

    bool operator==(const NativeWindowMissTracker&) const = default;
};

} // namespace wexora
