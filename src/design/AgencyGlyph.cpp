#include "design/AgencyGlyph.h"

#include "design/ContinuousShape.h"
#include "design/SymbolPainter.h"

#include <QtGui/QPainter>

namespace wexora {

AgencyGlyph::AgencyGlyph(Symbol icon, double size, bool tinted, QWidget* parent)
    : DesignWidget(parent), m_icon(icon), m_size(size), m_tinted(tinted)
{
    setFixedSize(sizeHint());
}

void AgencyGlyph::paintEvent(QPaintEvent*)
{
    const auto& p = environment().palette;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF tile(0, 0, m_size, m_size);
    if (m_tinted) {
        fillContinuous(painter, tile, kCornerRadius, p.brandTint);
    } else {
        fillContinuous(painter, tile, kCornerRadius, p.inset);
        strokeInside(painter, tile, kCornerRadius, p.stroke);
    }
    SymbolPainter::paint(painter, tile, m_icon, symbolSize(), m_tinted ? p.ink : p.muted);
}

} // namespace wexora
