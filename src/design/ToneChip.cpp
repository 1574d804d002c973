#include "design/ToneChip.h"

#include "design/ContinuousShape.h"
#include "design/DesignFont.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>

namespace wexora {

namespace {
constexpr double kDot = 6;
constexpr double kToneChipSpacing = 5;
constexpr double kToneChipPadH = 9;
constexpr double kToneChipPadV = 3;
} // namespace

ToneChip::ToneChip(const QString& text, QWidget* parent) : DesignWidget(parent), m_text(text)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

bool ToneChip::showsDot() const
{
    return environment().skin.id == SkinID::fire;
}

QFont ToneChip::font() const
{
    return designFont(12, FontWeight::semibold, environment().skin.id == SkinID::soft);
}

QSize ToneChip::sizeHint() const
{
    const QFontMetricsF metrics(font());
    double width = metrics.horizontalAdvance(m_text) + 2 * kToneChipPadH;
    if (showsDot())
        width += kDot + kToneChipSpacing;
    return QSize(qCeil(width), qCeil(metrics.height() + 2 * kToneChipPadV));
}

void ToneChip::paintEvent(QPaintEvent*)
{
    const Skin& skin = environment().skin;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = rect();
    painter.fillPath(capsule(frame), skin.thornBg);
    double x = kToneChipPadH;
    if (showsDot()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(fireDotColor());
        painter.drawEllipse(QRectF(x, frame.center().y() - kDot / 2, kDot, kDot));
        x += kDot + kToneChipSpacing;
    }
    painter.setFont(font());
    painter.setPen(skin.thornInk);
    painter.drawText(QRectF(x, 0, frame.width() - x, frame.height()), Qt::AlignVCenter | Qt::AlignLeft, m_text);
}

} // namespace wexora
