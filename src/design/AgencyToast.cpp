#include "design/AgencyToast.h"

#include "design/ContinuousShape.h"
#include "design/DesignFont.h"
#include "design/DropShadow.h"
#include "design/SymbolPainter.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>

namespace wexora {

namespace {
constexpr double kFontSize = 13;
constexpr double kSpacing = 8;
constexpr double kPadH = 16;
constexpr double kPadV = 10;
} // namespace

AgencyToast::AgencyToast(const QString& text, Symbol icon, QWidget* parent)
    : DesignWidget(parent), m_text(text), m_icon(icon)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
}

QSize AgencyToast::sizeHint() const
{
    const QFontMetricsF metrics(designFont(kFontSize));
    const double width = kFontSize + kSpacing + metrics.horizontalAdvance(m_text) + 2 * kPadH;
    const double height = qMax(metrics.height(), kFontSize) + 2 * kPadV;
    return QSize(qCeil(width) + 2 * kShadowMargin, qCeil(height) + 2 * kShadowMargin);
}

QRectF AgencyToast::capsuleRect() const
{
    return QRectF(rect()).adjusted(kShadowMargin, kShadowMargin, -kShadowMargin, -kShadowMargin);
}

void AgencyToast::paintEvent(QPaintEvent*)
{
    const auto& p = environment().palette;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = capsuleRect();
    const QPainterPath path = capsule(shape);
    paintDropShadow(painter, path, QColor::fromRgbF(0, 0, 0, 0.25f), 12, 4);
    painter.fillPath(path, p.voiceSurface);
    double x = shape.left() + kPadH;
    SymbolPainter::paint(painter, QRectF(x, shape.top(), kFontSize, shape.height()), m_icon, kFontSize, p.signalAccent);
    x += kFontSize + kSpacing;
    painter.setFont(designFont(kFontSize));
    painter.setPen(p.voiceInk);
    painter.drawText(QRectF(x, shape.top(), shape.right() - x, shape.height()),
                     Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, m_text);
}

} // namespace wexora
