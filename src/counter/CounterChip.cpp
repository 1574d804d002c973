#include "counter/CounterChip.h"

#include "design/ColorOpacity.h"
#include "design/ContinuousShape.h"
#include "design/DesignFont.h"
#include "design/DesignScope.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>

namespace wexora {

namespace {} // namespace

CounterChip::CounterChip(const QString& text, bool plain, QWidget* parent) : QAbstractButton(parent), m_plain(plain)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CounterChip::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    updateGeometry();
    update();
}

QSize CounterChip::sizeHint() const
{
    const QFontMetrics metrics(designFont(13, m_selected ? FontWeight::bold : FontWeight::regular));
    return {metrics.horizontalAdvance(text()) + 24, std::max(30, metrics.height() + 8)};
}

void CounterChip::paintEvent(QPaintEvent*)
{
    const AgencyPalette& p = DesignScope::environmentOf(this).palette;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(!isEnabled() ? 0.4 : isDown() ? 0.8 : 1.0);
    const QRectF bounds = QRectF(rect());
    if (m_selected) {
        fillContinuous(painter, bounds, 8, withOpacity(p.danger, 0.12));
        strokeInside(painter, bounds, 8, withOpacity(p.danger, 0.45));
    } else if (m_plain) {
        fillContinuous(painter, bounds, 8, p.surface);
        strokeInside(painter, bounds, 8, p.stroke);
    } else {
        fillContinuous(painter, bounds, 8, withOpacity(p.muted, 0.08));
    }
    painter.setFont(designFont(13, m_selected ? FontWeight::bold : FontWeight::regular));
    painter.setPen(m_selected ? p.danger : m_plain ? p.ink : p.muted);
    painter.drawText(bounds, Qt::AlignCenter, text());
}

CounterEdgeMeter::CounterEdgeMeter(QWidget* parent) : QWidget(parent)
{
    setFixedSize(sizeHint());
}

void CounterEdgeMeter::setLevel(int level)
{
    if (m_level == level)
        return;
    m_level = level;
    setAccessibleName(QStringLiteral("锋芒 %1 档").arg(level));
    update();
}

void CounterEdgeMeter::paintEvent(QPaintEvent*)
{
    const AgencyPalette& p = DesignScope::environmentOf(this).palette;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 3; ++i) {
        painter.setBrush(i < m_level ? p.danger : withOpacity(p.muted, 0.25));
        painter.drawEllipse(QRectF(i * 9.0, 0, 6, 6));
    }
}

} // namespace wexora
