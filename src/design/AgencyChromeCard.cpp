#include "design/AgencyChromeCard.h"

#include "design/ContinuousShape.h"

#include <QtGui/QPainter>
#include <QtWidgets/QVBoxLayout>

namespace wexora {

AgencyChromeCard::AgencyChromeCard(double padding, double radius, std::optional<QColor> fill, QWidget* parent)
    : DesignWidget(parent), m_radius(radius), m_fill(std::move(fill)), m_layout(new QVBoxLayout(this))
{
    const int margin = qRound(padding);
    m_layout->setContentsMargins(margin, margin, margin, margin);
}

void AgencyChromeCard::paintEvent(QPaintEvent*)
{
    const auto& p = environment().palette;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The shape sits half a point inside, so the half of the centred line outside it is not clipped.
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    fillContinuous(painter, shape, m_radius, m_fill.value_or(p.surface));
    strokeCentered(painter, shape, m_radius, p.stroke);
}

} // namespace wexora
