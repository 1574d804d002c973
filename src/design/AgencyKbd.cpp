#include "design/AgencyKbd.h"

#include "design/ContinuousShape.h"
#include "design/DesignFont.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>

namespace wexora {

namespace {
constexpr double kKbdFontSize = 11;
constexpr double kKbdPadH = 5;
constexpr double kKbdPadV = 2;
constexpr double kKbdRadius = 5;
} // namespace

AgencyKbd::AgencyKbd(const QString& text, bool plain, QWidget* parent)
    : DesignWidget(parent), m_text(text), m_plain(plain)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize AgencyKbd::sizeHint() const
{
    const QFontMetricsF metrics(designFont(kKbdFontSize, FontWeight::medium));
    QSizeF size(metrics.horizontalAdvance(m_text), metrics.height());
    if (!m_plain)
        size += QSizeF(2 * kKbdPadH, 2 * kKbdPadV);
    return size.toSize() + QSize(1, 0);
}

void AgencyKbd::paintEvent(QPaintEvent*)
{
    const auto& p = environment().palette;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = rect();
    if (!m_plain) {
        fillContinuous(painter, frame, kKbdRadius, p.surface);
        strokeInside(painter, frame, kKbdRadius, p.stroke);
    }
    painter.setFont(designFont(kKbdFontSize, FontWeight::medium));
    painter.setPen(p.soft);
    painter.drawText(frame, Qt::AlignCenter | Qt::TextSingleLine, m_text);
}

} // namespace wexora
