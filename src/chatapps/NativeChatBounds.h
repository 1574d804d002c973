#pragma once

#include <QtCore/QList>
#include <QtCore/QRectF>

#include <optional>
#include <utility>

namespace wexora {

// The horizontal bounds of a chat window's chat column, in screen x coordinates.
struct NativeChatBounds {
    std::optional<double> left;
    std::optional<double> right;

    // From the window's splitter lines: vertical lines (at most 2 points wide, more than 100 high);
    // left is the rightmost line left of the window's middle, right the leftmost line at or right of it.
    static NativeChatBounds fromSplitters(const QList<QRectF>& splitterFrames, const std::optional<QRectF>& window);

    // The same bounds for a window moved `dx` points sideways.
    NativeChatBounds shifted(double dx) const;

    bool operator==(const NativeChatBounds&) const = default;
};

// Keeps a known bound through short disturbances: a side that vanished or moved by 80 points or
// more keeps its last value until the disturbance has lasted `readLimit` reads. Answers the bounds
// in force and the new count of disturbed reads.
std::pair<NativeChatBounds, int> smoothChatBounds(const std::optional<NativeChatBounds>& last, int reads, int readLimit,
                                                  const NativeChatBounds& next);

} // namespace wexora
