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
constexpr double kChipSpacing = 5;
constexpr double kChipIconSize = 11;
constexpr double kChipPadH = 9;
constexpr double kChipMinHeight = 30;
constexpr double kChipRadius = 7;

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
    double width = metrics.horizontalAdvance(text()) + 2 * kChipPadH;
    if (m_icon)
        width += kChipIconSize + kChipSpacing;
    return QSize(qCeil(width), qCeil(qMax(kChipMinHeight, metrics.height())));
}

void AgencyChip::paintEvent(QPaintEvent*)
{
    const auto& p = DesignScope::environmentOf(this).palette;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = rect();
    fillContinuous(painter, frame, kChipRadius, m_selected ? p.selected : p.surface);
    strokeInside(painter, frame, kChipRadius, m_selected ? p.controlStroke : p.stroke);
    const QColor ink = m_selected ? p.ink : p.muted;
    double x = kChipPadH;
    if (m_icon) {
        SymbolPainter::paint(painter, QRectF(x, 0, kChipIconSize, frame.height()), *m_icon, kChipIconSize, ink);
        x += kChipIconSize + kChipSpacing;
    }
    painter.setFont(chipFont());
    painter.setPen(ink);
    painter.drawText(QRectF(x, 0, frame.width() - x, frame.height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

} // namespace wexora
