#pragma once

#include <QtCore/QPointF>
#include <QtCore/QRectF>

namespace wexora {

// Accessibility and window-list frames have their origin at the top left of the primary screen, y growing
// down; the system's own window frames have it at the bottom left, y growing up. The two are converted with
// the height of the first screen of the screen list, here and nowhere else.

// The first screen's height in points; 0 without screens.
double primaryScreenHeight();

// Pure forms, for a given primary-screen height.
QRectF screenRectFromAX(const QRectF& axRect, double primaryHeight);
QRectF axRectFromScreen(const QRectF& screenRect, double primaryHeight);
QPointF screenPointFromAX(QPointF axPoint, double primaryHeight);

// Forms that read the primary screen's height now.
QRectF screenRectFromAX(const QRectF& axRect);
QRectF axRectFromScreen(const QRectF& screenRect);

// Where a window of ours goes in Qt's top-left space for a bottom-left screen frame.
QRectF qtRectFromScreen(const QRectF& screenRect);

} // namespace wexora
