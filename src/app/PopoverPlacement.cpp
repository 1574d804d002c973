#include "app/PopoverPlacement.h"

#include <algorithm>

namespace wexora {

QPoint popoverPosition(const QRect& trayIcon, const QPoint& cursor, const QSize& popover, const QRect& visible)
{
    QPoint at;
    if (trayIcon.isValid() && !trayIcon.isEmpty()) {
        const int x = trayIcon.center().x() - popover.width() / 2;
        const bool lowerHalf = trayIcon.center().y() > visible.center().y();
        at = QPoint(x, lowerHalf ? trayIcon.top() - popover.height() : trayIcon.bottom() + 1);
    } else {
        at = cursor;
    }
    const int maxX = visible.x() + visible.width() - popover.width();
    const int maxY = visible.y() + visible.height() - popover.height();
    return QPoint(std::max(visible.x(), std::min(at.x(), maxX)), std::max(visible.y(), std::min(at.y(), maxY)));
}

} // namespace wexora
