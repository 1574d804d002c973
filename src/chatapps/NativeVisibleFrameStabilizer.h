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

    // Feeds one read; answers the frame in force after it. A window moved at the same size since the last read
    // moves the frames kept with it first, so the moved area is taken at once.
    QRectF stabilize(const QRectF& frame, const std::optional<QRectF>& window, double now);
    // Moves what is kept by a window move seen elsewhere (the window system's own frames).
    void shift(double dx, double dy);

    bool operator==(const NativeVisibleFrameStabilizer&) const = default;
};

// The largest of the differences in x, y, width and height.
double frameDistance(const QRectF& a, const QRectF& b);

} // namespace wexora
