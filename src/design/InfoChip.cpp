#include "design/InfoChip.h"

#include "design/ContinuousShape.h"
#include "design/DesignFont.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>

namespace wexora {

InfoChip::InfoChip(const QString& text, std::optional<QColor> color, QWidget* parent)
    : DesignWidget(parent), m_text(text), m_color(std::move(color))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QColor InfoChip::chipColor() const
{
    const auto& env = environment();
    if (m_color)
        return *m_color;
    return env.agencyDesign ? env.palette.success : env.skin.safe;
}

QFont InfoChip::font() const
{
    const auto& env = environment();
    if (env.agencyDesign)
        return designFont(12);
    return designFont(12, FontWeight::semibold, env.skin.id == SkinID::soft);
}

QSize InfoChip::sizeHint() const
{
    const QFontMetricsF metrics(font());
    return QSize(qCeil(metrics.horizontalAdvance(m_text) + 18), qCeil(metrics.height() + 6));
}

void InfoChip::paintEvent(QPaintEvent*)
{
    const QColor color = chipColor();
    QColor background = color;
    background.setAlphaF(static_cast<float>(color.alphaF() * 0.14));
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(capsule(rect()), background);
    painter.setFont(font());
    painter.setPen(color);
    painter.drawText(QRectF(rect()).adjusted(9, 3, -9, -3), Qt::AlignCenter, m_text);
}

} // namespace wexora
