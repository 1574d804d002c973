#include "design/AgencyCard.h"

#include "design/ContinuousShape.h"

#include <QtGui/QPainter>
#include <QtWidgets/QVBoxLayout>

namespace wexora {

AgencyCard::AgencyCard(double padding, std::optional<QColor> fill, QWidget* parent)
    : DesignWidget(parent), m_fill(std::move(fill)), m_layout(new QVBoxLayout(this))
{
    const int margin = qRound(padding);
    m_layout->setContentsMargins(margin, margin, margin, margin);
}

void AgencyCard::paintEvent(QPaintEvent*)
{
    const auto& p = environment().palette;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    fillContinuous(painter, rect(), 14, m_fill.value_or(p.surface));
    strokeInside(painter, rect(), 14, p.stroke);
}

} // namespace wexora
