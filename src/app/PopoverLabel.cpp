#include "app/PopoverLabel.h"

#include "design/DesignFont.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QtMath>

namespace wexora {

PopoverLabel::PopoverLabel(QString text, double size, FontWeight weight, Tone tone, QWidget* parent)
    : DesignWidget(parent), m_text(std::move(text)), m_size(size), m_weight(weight), m_tone(tone)
{
    setAccessibleName(m_text);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize PopoverLabel::sizeHint() const
{
    // Lines are set 1.2 times the type size: the CJK face's own line height is taller than the layout allows.
    const QFontMetricsF metrics(designFont(m_size, m_weight));
    return QSize(qCeil(metrics.horizontalAdvance(m_text)) + 1, qCeil(m_size * 1.2));
}

void PopoverLabel::paintEvent(QPaintEvent*)
{
    const auto& palette = environment().palette;
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(designFont(m_size, m_weight));
    painter.setPen(m_tone == Tone::ink ? palette.ink : palette.soft);
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_text);
}

} // namespace wexora
