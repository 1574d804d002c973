#include "design/AgencyToast.h"

#include "design/ContinuousShape.h"
#include "design/DesignFont.h"
#include "design/DropShadow.h"
#include "design/SymbolPainter.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>

namespace wexora {

namespace {
constexpr double kToastFontSize = 13;
constexpr double kToastSpacing = 8;
constexpr double kToastPadH = 16;
constexpr double kToastPadV = 10;
} // namespace

AgencyToast::AgencyToast(const QString& text, Symbol icon, QWidget* parent)
    : DesignWidget(parent), m_text(text), m_icon(icon)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
}

QSize AgencyToast::sizeHint() const
{
    const QFontMetricsF metrics(designFont(kToastFontSize));
    const double width = kToastFontSize + kToastSpacing + metrics.horizontalAdvance(m_text) + 2 * kToastPadH;
    const double height = qMax(metrics.height(), kToastFontSize) + 2 * kToastPadV;
    return QSize(qCeil(width) + 2 * kShadowMargin, qCeil(height) + 2 * kShadowMargin);
}

QRectF AgencyToast::capsuleRect() const
{
    return QRectF(rect()).adjusted(kShadowMargin, kShadowMargin, -kShadowMargin, -kShadowMargin);
}

void AgencyToast::setOpacity(double opacity)
{
    if (opacity == m_opacity)
        return;
    m_opacity = opacity;
    update();
}

void AgencyToast::paintEvent(QPaintEvent*)
{
    const auto& p = environment().palette;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_opacity);
    const QRectF shape = capsuleRect();
    const QPainterPath path = capsule(shape);
    paintDropShadow(painter, path, QColor::fromRgbF(0, 0, 0, 0.25f), 12, 4);
    painter.fillPath(path, p.voiceSurface);
    double x = shape.left() + kToastPadH;
    SymbolPainter::paint(painter, QRectF(x, shape.top(), kToastFontSize, shape.height()), m_icon, kToastFontSize,
                         p.signalAccent);
    x += kToastFontSize + kToastSpacing;
    painter.setFont(designFont(kToastFontSize));
    painter.setPen(p.voiceInk);
    painter.drawText(QRectF(x, shape.top(), shape.right() - x, shape.height()),
                     Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, m_text);
}

} // namespace wexora
