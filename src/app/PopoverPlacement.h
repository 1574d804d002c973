#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace wexora {

// Where the popover's top-left corner goes: below the tray icon, centred on it, when the desktop reports the
// icon's place (above it when the icon sits in the lower half of the screen), else at the pointer; always
// inside the visible area.
QPoint popoverPosition(const QRect& trayIcon, const QPoint& cursor, const QSize& popover, const QRect& visible);

} // namespace wexora
