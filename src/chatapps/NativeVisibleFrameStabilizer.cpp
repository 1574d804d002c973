#include "chatapps/NativeVisibleFrameStabilizer.h"

#include <algorithm>
#include <cmath>

namespace wexora {

double frameDistance(const QRectF& a, const QRectF& b)
{
    return std::max({std::abs(a.left() - b.left()), std::abs(a.top() - b.top()), std::abs(a.width() - b.width()),
                     std::abs(a.height() - b.height())});
}

void NativeVisibleFrameStabilizer::shift(double dx, double dy)
{
    for (std::optional<QRectF>* kept : {&committed, &pending, &lastWindow}) {
        if (*kept)
            **kept = (*kept)->translated(dx, dy);
    }
}

QRectF NativeVisibleFrameStabilizer::stabilize(const QRectF& frame, const std::optional<QRectF>& window, double now)
{
    // A move keeps the message area where it is in the window: the area moved with it is no jump to doubt.
    if (window && lastWindow && std::abs(window->width() - lastWindow->width()) < 1 &&
        std::abs(window->height() - lastWindow->height()) < 1 && window->topLeft() != lastWindow->topLeft())
        shift(window->left() - lastWindow->left(), window->top() - lastWindow->top());
    const bool windowJumped = !window || !lastWindow || std::abs(window->width() - lastWindow->width()) >= 80 ||
                              std::abs(window->height() - lastWindow->height()) >= 80;
    const auto commit = [&] {
        committed = frame;
        pending.reset();
        pendingStreak = 0;
        pendingSince.reset();
        if (window) {
            lastWindow = window;
        }
        return frame;
    };
    if (!committed) {
        return commit();
    }
    if (frameDistance(frame, *committed) < 8) {
        pending.reset();
        pendingSince.reset();
        pendingStreak = 0;
        return *committed;
    }
    const double dw = std::abs(frame.width() - committed->width());
    const double dh = std::abs(frame.height() - committed->height());
    const bool bigJump = dw >= 80 || dh >= 80;
    if (!bigJump && dw < 12 && dh < 12 && std::abs(frame.left() - committed->left()) < 80 &&
        std::abs(frame.top() - committed->top()) < 80) {
        return commit();
    }
    if (pending && frameDistance(*pending, frame) < 8) {
        ++pendingStreak;
    } else {
        pending = frame;
        pendingStreak = 1;
        pendingSince = now;
    }
    if (!bigJump) {
        return pendingStreak >= 3 ? commit() : *committed;
    }
    const double since = pendingSince.value_or(now);
    if (pendingStreak >= 5 && now - since + 0.001 >= 1.0 && windowJumped) {
        return commit();
    }
    return *committed;
}

} // namespace wexora
