#include "platform/gui/ScreenCoordinates.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>

namespace wexora {

double primaryScreenHeight()
{
    const auto screens = QGuiApplication::screens();
    return screens.isEmpty() ? 0.0 : screens.first()->geometry().height();
}

QRectF screenRectFromAX(const QRectF& axRect, double primaryHeight)
{
    return {axRect.x(), primaryHeight - axRect.y() - axRect.height(), axRect.width(), axRect.height()};
}

// The flip is its own inverse.
QRectF axRectFromScreen(const QRectF& screenRect, double primaryHeight)
{
    return screenRectFromAX(screenRect, primaryHeight);
}

QPointF screenPointFromAX(QPointF axPoint, double primaryHeight)
{
    return {axPoint.x(), primaryHeight - axPoint.y()};
}

QRectF screenRectFromAX(const QRectF& axRect)
{
    return screenRectFromAX(axRect, primaryScreenHeight());
}

QRectF axRectFromScreen(const QRectF& screenRect)
{
    return axRectFromScreen(screenRect, primaryScreenHeight());
}

QRectF qtRectFromScreen(const QRectF& screenRect)
{
    return axRectFromScreen(screenRect);
}

} // namespace wexora
