#include "design/AgencyChip.h"

#include "design/ContinuousShape.h"
#include "design/DesignFont.h"
#include "design/DesignScope.h"
#include "design/ScopeFollower.h"
#include "design/SymbolPainter.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>

namespace wexora {

namespace {
constexpr double kSpacing = 5;
constexpr double kIconSize = 11;
constexpr double kPadH = 9;
constexpr double kMinHeight = 30;
constexpr double kRadius = 7;

QFont chipFont()
{
    return designFont(12, FontWeight::semibold);
}
} // namespace

AgencyChip::AgencyChip(const QString& text, bool selected, std::optional<Symbol> icon, QWidget* parent)
    : QAbstractButton(parent), m_selected(selected), m_icon(icon)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    new ScopeFollower(this, [this] { update(); });
}

void AgencyChip::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

QSize AgencyChip::sizeHint() const
{
    const QFontMetricsF metrics(chipFont());
    double width = metrics.horizontalAdvance(text()) + 2 * kPadH;
    if (m_icon)
        width += kIconSize + kSpacing;
    return QSize(qCeil(width), qCeil(qMax(kMinHeight, metrics.height())));
}

void AgencyChip::paintEvent(QPaintEvent*)
{
    const auto& p = DesignScope::environmentOf(this).palette;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = rect();
    fillContinuous(painter, frame, kRadius, m_selected ? p.selected : p.surface);
    strokeInside(painter, frame, kRadius, m_selected ? p.controlStroke : p.stroke);
    const QColor ink = m_selected ? p.ink : p.muted;
    double x = kPadH;
    if (m_icon) {
        SymbolPainter::paint(painter, QRectF(x, 0, kIconSize, frame.height()), *m_icon, kIconSize, ink);
        x += kIconSize + kSpacing;
    }
    painter.setFont(chipFont());
    painter.setPen(ink);
    painter.drawText(QRectF(x, 0, frame.width() - x, frame.height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

} // namespace wexora
