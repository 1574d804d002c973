#include "platform/WindowList.h"

namespace wexora {

std::optional<qint64> topWindowOwnerPID(const WindowList& windows, QPointF point)
{
    const auto list = windows.onScreenWindows();
    if (!list) {
        return std::nullopt;
    }
    for (const WindowInfo& window : *list) {
        if (window.layer > 999 || window.alpha <= 0.01) {
            continue;
        }
        if (window.bounds.contains(point)) {
            return window.ownerPid;
        }
    }
    return std::nullopt;
}

} // namespace wexora
