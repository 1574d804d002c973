#include "design/AgencySegmented.h"

#include "design/ContinuousShape.h"
#include "design/DesignFont.h"
#include "design/SymbolPainter.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

#include <algorithm>

namespace wexora {

namespace {
constexpr double kTrackPadding = 3;
constexpr double kTrackSpacing = 3;
constexpr double kSegmentedTrackRadius = 10;
constexpr double kSegmentedSegmentRadius = 7;
constexpr double kLabelSpacing = 6;
constexpr double kSegmentedIconSize = 12;
constexpr double kSegmentedMinHeight = 29;

QFont labelFont()
{
    return designFont(12, FontWeight::semibold);
}
} // namespace

AgencySegmented::AgencySegmented(QList<Item> items, int selection, bool compact, QWidget* parent)
    : DesignWidget(parent), m_items(std::move(items)), m_selection(selection), m_compact(compact)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    // Reached with Tab like every control; the arrow keys choose a segment.
    setFocusPolicy(Qt::StrongFocus);
}

void AgencySegmented::setSelection(int index)
{
    m_selection = index;
    update();
}

double AgencySegmented::segmentWidth(const Item& item) const
{
    const QFontMetricsF metrics(labelFont());
    double width = metrics.horizontalAdvance(item.label);
    if (item.icon)
        width += kSegmentedIconSize + kLabelSpacing;
    return width + 2 * (m_compact ? 4 : 8);
}

QList<QRectF> AgencySegmented::segmentRects() const
{
    QList<QRectF> rects;
    double x = kTrackPadding;
    for (const Item& item : m_items) {
        const double width = segmentWidth(item);
        rects.append(QRectF(x, kTrackPadding, width, kSegmentedMinHeight));
        x += width + kTrackSpacing;
    }
    return rects;
}

QSize AgencySegmented::sizeHint() const
{
    const auto rects = segmentRects();
    const double width = rects.isEmpty() ? 2 * kTrackPadding : rects.constLast().right() + kTrackPadding;
    return QSize(qCeil(width), qCeil(kSegmentedMinHeight + 2 * kTrackPadding));
}

void AgencySegmented::paintEvent(QPaintEvent*)
{
    const auto& p = environment().palette;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track(0, 0, sizeHint().width(), sizeHint().height());
    fillContinuous(painter, track, kSegmentedTrackRadius, p.inset);
    strokeInside(painter, track, kSegmentedTrackRadius, p.stroke);
    const auto rects = segmentRects();
    painter.setFont(labelFont());
    const QFontMetricsF metrics(labelFont());
    for (int i = 0; i < m_items.size(); ++i) {
        const Item& item = m_items[i];
        const QRectF segment = rects[i];
        const bool selected = i == m_selection;
        if (selected) {
            fillContinuous(painter, segment, kSegmentedSegmentRadius, p.surface);
            strokeInside(painter, segment, kSegmentedSegmentRadius, p.stroke);
        }
        const QColor ink = selected ? p.ink : p.muted;
        double x = segment.left() + (m_compact ? 4 : 8);
        if (item.icon) {
            SymbolPainter::paint(painter, QRectF(x, segment.top(), kSegmentedIconSize, segment.height()), *item.icon,
                                 kSegmentedIconSize, ink);
            x += kSegmentedIconSize + kLabelSpacing;
        }
        painter.setPen(ink);
        painter.drawText(QRectF(x, segment.top(), metrics.horizontalAdvance(item.label) + 1, segment.height()),
                         Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, item.label);
    }
}

void AgencySegmented::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const auto rects = segmentRects();
    for (int i = 0; i < rects.size(); ++i) {
        if (rects[i].contains(event->position())) {
            emit activated(i);
            return;
        }
    }
}

void AgencySegmented::keyPressEvent(QKeyEvent* event)
{
    const int step = event->key() == Qt::Key_Left || event->key() == Qt::Key_Up      ? -1
                     : event->key() == Qt::Key_Right || event->key() == Qt::Key_Down ? 1
                                                                                     : 0;
    if (step == 0 || m_items.isEmpty()) {
        DesignWidget::keyPressEvent(event);
        return;
    }
    const int from = m_selection < 0 ? (step > 0 ? -1 : static_cast<int>(m_items.size())) : m_selection;
    const int to = std::clamp(from + step, 0, static_cast<int>(m_items.size()) - 1);
    if (to != m_selection)
        emit activated(to);
}

} // namespace wexora
