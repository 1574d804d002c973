#pragma once

#include <QtGui/QColor>
#include <QtGui/QPainterPath>

class QPainter;

namespace wexora {

// Draws a soft drop shadow of a shape: its silhouette in `color`, blurred by `radius` points (a Gaussian
// approximated by three box blurs) and moved down by `y`. The shape itself is not drawn.
void paintDropShadow(QPainter& painter, const QPainterPath& shape, const QColor& color, double radius, double y);

} // namespace wexora
