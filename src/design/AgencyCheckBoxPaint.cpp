#include "design/AgencyCheckBoxPaint.h"

#include "design/AgencyPalette.h"

#include <QtGui/QPainter>
#include <QtGui/QPen>
#include <QtGui/QPolygonF>

namespace wexora {

void paintAgencyCheckBox(QPainter& painter, const QRectF& box, bool checked, const AgencyPalette& palette,
                         double outlineWidth, const QBrush& uncheckedFill)
{
    if (!checked) {
        painter.setPen(QPen(palette.muted, outlineWidth));
        painter.setBrush(uncheckedFill);
        painter.drawRoundedRect(box, 3.5, 3.5);
        return;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette.primary);
    painter.drawRoundedRect(box, 3.5, 3.5);
    QPen tick(palette.onPrimary, 1.6);
    tick.setCapStyle(Qt::RoundCap);
    tick.setJoinStyle(Qt::RoundJoin);
    painter.setPen(tick);
    painter.setBrush(Qt::NoBrush);
    painter.drawPolyline(QPolygonF{box.topLeft() + QPointF(3.2, 6.8), box.topLeft() + QPointF(5.6, 9.2),
                                   box.topLeft() + QPointF(10, 4)});
}

} // namespace wexora
