#include "design/ContinuousShape.h"

#include <QtGui/QPainter>

#include <array>

namespace wexora {

namespace {

// How far along each edge the continuous corner reaches, in multiples of the radius, and its Bézier points
// for one corner, given as (distance before the corner along the incoming edge, distance along the outgoing
// edge), in multiples of the radius.
constexpr double kReach = 1.52866483;

struct CornerPoint {
    double along;
    double across;
};

// Line start, then three cubic segments joined by short straight pieces.
constexpr std::array<CornerPoint, 12> kCorner{{
    {-1.52866483, 0},
    {-1.08849323, 0},
    {-0.86840689, 0},
    {-0.66993427, 0.06549600},
    {-0.63149399, 0.07491100},
    {-0.37282392, 0.16905899},
    {-0.16905899, 0.37282392},
    {-0.07491100, 0.63149399},
    {-0.06549600, 0.66993427},
    {0, 0.86840689},
    {0, 1.08849323},
    {0, 1.52866483},
}};

void addCorner(QPainterPath& path, QPointF corner, QPointF incoming, QPointF outgoing, double radius, bool first)
{
    const auto at = [&](const CornerPoint& p) {
        return corner + incoming * (p.along * radius) + outgoing * (p.across * radius);
    };
    if (first)
        path.moveTo(at(kCorner[0]));
    else
        path.lineTo(at(kCorner[0]));
    path.cubicTo(at(kCorner[1]), at(kCorner[2]), at(kCorner[3]));
    path.lineTo(at(kCorner[4]));
    path.cubicTo(at(kCorner[5]), at(kCorner[6]), at(kCorner[7]));
    path.lineTo(at(kCorner[8]));
    path.cubicTo(at(kCorner[9]), at(kCorner[10]), at(kCorner[11]));
}

} // namespace

QPainterPath continuousRoundedRect(const QRectF& rect, double radius)
{
    QPainterPath path;
    if (rect.isEmpty())
        return path;
    const double shorter = qMin(rect.width(), rect.height());
    if (radius <= 0) {
        path.addRect(rect);
        return path;
    }
    if (radius * kReach > shorter / 2) {
        const double r = qMin(radius, shorter / 2);
        path.addRoundedRect(rect, r, r);
        return path;
    }
    // Clockwise from the top edge: top-right, bottom-right, bottom-left, top-left.
    addCorner(path, rect.topRight(), {1, 0}, {0, 1}, radius, true);
    addCorner(path, rect.bottomRight(), {0, 1}, {-1, 0}, radius, false);
    addCorner(path, rect.bottomLeft(), {-1, 0}, {0, -1}, radius, false);
    addCorner(path, rect.topLeft(), {0, -1}, {1, 0}, radius, false);
    path.closeSubpath();
    return path;
}

QPainterPath capsule(const QRectF& rect)
{
    QPainterPath path;
    const double r = qMin(rect.width(), rect.height()) / 2;
    path.addRoundedRect(rect, r, r);
    return path;
}

void fillContinuous(QPainter& painter, const QRectF& rect, double radius, const QColor& color)
{
    if (!color.isValid() || color.alpha() == 0)
        return;
    painter.fillPath(continuousRoundedRect(rect, radius), color);
}

namespace {

// A 1-point line along an outline, drawn as the ring between two shapes (even-odd fill): the same pixels as a
// stroke, without Qt's stroker, which hands each stroke to helper threads.
void fillRing(QPainter& painter, const QRectF& outer, double outerRadius, const QColor& color)
{
    QPainterPath ring = continuousRoundedRect(outer, outerRadius);
    const QRectF inner = outer.adjusted(1, 1, -1, -1);
    if (!inner.isEmpty())
        ring.addPath(continuousRoundedRect(inner, qMax(0.0, outerRadius - 1)));
    ring.setFillRule(Qt::OddEvenFill);
    painter.fillPath(ring, color);
}

} // namespace

void strokeInside(QPainter& painter, const QRectF& rect, double radius, const QColor& color)
{
    if (!color.isValid() || color.alpha() == 0)
        return;
    fillRing(painter, rect, radius, color);
}

void strokeCentered(QPainter& painter, const QRectF& rect, double radius, const QColor& color)
{
    if (!color.isValid() || color.alpha() == 0)
        return;
    fillRing(painter, rect.adjusted(-0.5, -0.5, 0.5, 0.5), radius + 0.5, color);
}

} // namespace wexora
