#pragma once

#include <QtCore/QList>
#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QString>

#include <optional>

namespace wexora {

// One on-screen window: its owner, bounds (top-left origin, points), level, opacity, the desktop's number
// for it and the owning application's name (on X11 the window class).
struct WindowInfo {
    qint64 ownerPid = 0;
    QRectF bounds;
    int layer = 0;
    double alpha = 1.0;
    quint32 windowId = 0;
    QString ownerName;
    bool operator==(const WindowInfo&) const = default;
};

// The desktop's on-screen windows, front to back, desktop elements left out.
class WindowList {
public:
    virtual ~WindowList() = default;
    // None when the list cannot be read.
    virtual std::optional<QList<WindowInfo>> onScreenWindows() const = 0;
};

// The process owning the frontmost window under a point (global top-left coordinates), skipping
// windows above layer 999 (overlays, the cursor) and windows that are all but transparent (alpha at
// most 0.01); none when the list cannot be read or no window qualifies.
std::optional<qint64> topWindowOwnerPID(const WindowList& windows, QPointF point);

} // namespace wexora
