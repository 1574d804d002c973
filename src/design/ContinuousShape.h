#pragma once

// Rounded rectangles with continuous (squircle-like) corners, the one corner style of the kit, and the two
// ways their outlines are drawn.

#include <QtCore/QRectF>
#include <QtGui/QColor>
#include <QtGui/QPainterPath>

class QPainter;

namespace wexora {

// A rounded rectangle whose corners ease into the straight edges (curvature continuous) instead of meeting
// them as circular arcs. When the corners would need more than half the shorter side, the shape becomes the
// plain rounded rectangle of that radius, down to a capsule.
QPainterPath continuousRoundedRect(const QRectF& rect, double radius);
// A capsule: the corner radius is half the shorter side.
QPainterPath capsule(const QRectF& rect);

void fillContinuous(QPainter& painter, const QRectF& rect, double radius, const QColor& color);
// A 1-point hairline drawn inside the outline.
void strokeInside(QPainter& painter, const QRectF& rect, double radius, const QColor& color);
// A 1-point line centred on the outline.
void strokeCentered(QPainter& painter, const QRectF& rect, double radius, const QColor& color);

} // namespace wexora
