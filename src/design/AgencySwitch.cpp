#include "design/AgencySwitch.h"

#include "design/AgencyPalette.h"
#include "design/DesignScope.h"
#include "design/ScopeFollower.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

namespace wexora {

AgencySwitch::AgencySwitch(QWidget* parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(38, 22);
    new ScopeFollower(this, [this] { update(); });
}

void AgencySwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AgencyPalette& p = DesignScope::environmentOf(this).palette;
    QPainterPath track;
    track.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    painter.fillPath(track, isChecked() ? p.primary : p.controlStroke);
    const double knob = height() - 4;
    const double x = isChecked() ? width() - 2 - knob : 2;
    painter.setBrush(isChecked() ? p.onPrimary : p.surface);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(x, 2, knob, knob));
}

} // namespace wexora
