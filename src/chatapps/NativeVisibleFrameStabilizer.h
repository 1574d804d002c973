#pragma once

#include <QtCore/QRectF>

#include <optional>

namespace wexora {

// Decides which message-area frame the overlay follows: a small move is taken at once, a larger
// change after a streak of consistent reads, and a big jump only when the window itself changed
// size and the new frame held for a second. Times are monotonic seconds.
struct NativeVisibleFrameStabilizer {
    std::optional<QRectF> committed;
    std::optional<QRectF> pending;
    int pendingStreak = 0;
    std::optional<double> pendingSince;
    std::optional<QRectF> lastWindow;

    // Feeds one read; answers the frame in force after it.
    QRectF stabilize(const QRectF& frame, const std::optional<QRectF>& window, double now);

    bool operator==(const NativeVisibleFrameStabilizer&) const = default;
};

// The largest of the differences in x, y, width and height.
double frameDistance(const QRectF& a, const QRectF& b);

} // namespace wexora
