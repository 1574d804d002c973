#include "design/AgencyPanelShadow.h"

#include "design/ContinuousShape.h"
#include "design/DropShadow.h"

#include <QtGui/QPainter>
#include <QtWidgets/QVBoxLayout>

namespace wexora {

int AgencyPanelShadow::shadowMargin()
{
    // The largest shadow is radius 16 moved 12 down.
    return 32;
}

AgencyPanelShadow::AgencyPanelShadow(QWidget* content, double cornerRadius, QWidget* parent)
    : DesignWidget(parent), m_content(content), m_cornerRadius(cornerRadius)
{
    auto* layout = new QVBoxLayout(this);
    const int margin = shadowMargin();
    layout->setContentsMargins(margin, margin, margin, margin);
    if (content)
        layout->addWidget(content);
}

void AgencyPanelShadow::paintEvent(QPaintEvent*)
{
    if (!m_content)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = continuousRoundedRect(m_content->geometry(), m_cornerRadius);
    for (const AgencyShadow& shadow : environment().palette.panelShadows)
        paintDropShadow(painter, shape, shadow.color, shadow.radius, shadow.y);
}

} // namespace wexora
