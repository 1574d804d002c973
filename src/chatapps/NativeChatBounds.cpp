#include "chatapps/NativeChatBounds.h"

#include <cmath>

namespace wexora {

NativeChatBounds NativeChatBounds::fromSplitters(const QList<QRectF>& splitterFrames,
                                                 const std::optional<QRectF>& window)
{
    NativeChatBounds bounds;
    if (!window) {
        return bounds;
    }
    const double midX = window->center().x();
    for (const QRectF& frame : splitterFrames) {
        if (frame.width() > 2 || frame.height() <= 100) {
            continue;
        }
        const double x = frame.left();
        if (x < midX) {
            if (!bounds.left || x > *bounds.left) {
                bounds.left = x;
            }
        } else if (!bounds.right || x < *bounds.right) {
            bounds.right = x;
        }
    }
    return bounds;
}

NativeChatBounds NativeChatBounds::shifted(double dx) const
{
    NativeChatBounds moved = *this;
    if (moved.left) {
        *moved.left += dx;
    }
    if (moved.right) {
        *moved.right += dx;
    }
    return moved;
}

std::pair<NativeChatBounds, int> smoothChatBounds(const std::optional<NativeChatBounds>& last, int reads, int readLimit,
                                                  const NativeChatBounds& next)
{
    if (!last) {
        return {next, 0};
    }
    const auto disturbed = [](const std::optional<double>& before, const std::optional<double>& now) {
        const bool lost = before && !now;
        const bool jumped = before && now && std::abs(*before - *now) >= 80;
        return lost || jumped;
    };
    const bool leftDisturbed = disturbed(last->left, next.left);
    const bool rightDisturbed = disturbed(last->right, next.right);
    if (!leftDisturbed && !rightDisturbed) {
        return {next, 0};
    }
    if (reads + 1 >= readLimit) {
        return {next, 0};
    }
    NativeChatBounds kept;
    kept.left = leftDisturbed ? last->left : next.left;
    kept.right = rightDisturbed ? last->right : next.right;
    return {kept, reads + 1};
}

} // namespace wexora
