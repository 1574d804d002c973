#include "design/AgencyProgress.h"

#include "design/ContinuousShape.h"

#include <QtGui/QPainter>

#include <cmath>

namespace wexora {

AgencyProgress::AgencyProgress(double fraction, QWidget* parent)
    : DesignWidget(parent), m_fraction(clampedFraction(fraction))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(6);
}

double AgencyProgress::clampedFraction(double fraction)
{
    if (std::isnan(fraction))
        return 0;
    return std::clamp(fraction, 0.0, 1.0);
}

void AgencyProgress::setFraction(double fraction)
{
    m_fraction = clampedFraction(fraction);
    update();
}

void AgencyProgress::paintEvent(QPaintEvent*)
{
    const auto& p = environment().palette;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track(0, 0, width(), 6);
    painter.fillPath(capsule(track), p.controlStroke);
    if (m_fraction > 0)
        painter.fillPath(capsule(QRectF(0, 0, width() * m_fraction, 6)), p.brand);
}

} // namespace wexora
