#include "design/SkinSegmented.h"

#include "design/ColorOpacity.h"
#include "design/ContinuousShape.h"
#include "design/DesignFont.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

namespace wexora {

namespace {
constexpr double kSkinSegmentedPadding = 2;
constexpr double kSkinSegmentedSpacing = 2;
constexpr double kSkinSegmentedTrackRadius = 9;
constexpr double kSkinSegmentedSegmentRadius = 7;
constexpr double kSkinSegmentedPadH = 12;
constexpr double kSkinSegmentedMinHeight = 28;

} // namespace

QColor SkinSegmented::selectedGlassInk(const Skin& skin)
{
    // The selected glass segment is white in both glass presets; the dark preset's ink is near-white and
    // would vanish on it, so that segment takes the light preset's ink.
    return skin.ink.lightness() > 160 ? Skin::glassLight().ink : skin.ink;
}

SkinSegmented::SkinSegmented(QStringList labels, int selection, QSet<int> disabled, QWidget* parent)
    : DesignWidget(parent), m_labels(std::move(labels)), m_selection(selection), m_disabled(std::move(disabled))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Reached with Tab like every control; the arrow keys choose a segment, past the disabled ones.
    setFocusPolicy(Qt::StrongFocus);
}

void SkinSegmented::setSelection(int index)
{
    m_selection = index;
    update();
}

QFont SkinSegmented::font(bool selected) const
{
    const auto& env = environment();
    if (env.agencyDesign)
        return designFont(13, selected ? FontWeight::semibold : FontWeight::regular);
    return designFont(13, selected ? FontWeight::bold : FontWeight::regular, env.skin.id == SkinID::soft);
}

QList<QRectF> SkinSegmented::segmentRects() const
{
    QList<QRectF> rects;
    double x = kSkinSegmentedPadding;
    for (int i = 0; i < m_labels.size(); ++i) {
        // Sized for the bold face, so the row does not shift when the selection moves.
        const double width = QFontMetricsF(font(true)).horizontalAdvance(m_labels[i]) + 2 * kSkinSegmentedPadH;
        rects.append(QRectF(x, kSkinSegmentedPadding, width, kSkinSegmentedMinHeight));
        x += width + kSkinSegmentedSpacing;
    }
    return rects;
}

QSize SkinSegmented::sizeHint() const
{
    const auto rects = segmentRects();
    const double width =
        rects.isEmpty() ? 2 * kSkinSegmentedPadding : rects.constLast().right() + kSkinSegmentedPadding;
    return QSize(qCeil(width), qCeil(kSkinSegmentedMinHeight + 2 * kSkinSegmentedPadding));
}

void SkinSegmented::paintEvent(QPaintEvent*)
{
    const auto& env = environment();
    const auto& p = env.palette;
    const Skin& skin = env.skin;
    const bool agency = env.agencyDesign;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track(QPointF(0, 0), QSizeF(sizeHint()));
    fillContinuous(painter, track, kSkinSegmentedTrackRadius, agency ? p.inset : withOpacity(skin.secondary, 0.14));
    if (agency)
        strokeInside(painter, track, kSkinSegmentedTrackRadius, p.stroke);
    const auto rects = segmentRects();
    for (int i = 0; i < m_labels.size(); ++i) {
        const bool selected = i == m_selection;
        painter.setOpacity(m_disabled.contains(i) ? 0.4 : 1.0);
        QColor fill = Qt::transparent;
        QColor ink;
        if (agency) {
            fill = selected ? p.surface : fill;
            ink = selected ? p.ink : p.muted;
        } else if (selected) {
            fill = skin.id == SkinID::glass ? QColor(Qt::white) : skin.accent;
            ink = skin.id == SkinID::glass ? selectedGlassInk(skin) : skin.onAccent;
        } else {
            ink = skin.secondary;
        }
        fillContinuous(painter, rects[i], kSkinSegmentedSegmentRadius, fill);
        painter.setFont(font(selected));
        painter.setPen(ink);
        painter.drawText(rects[i], Qt::AlignCenter | Qt::TextSingleLine, m_labels[i]);
    }
}

void SkinSegmented::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const auto rects = segmentRects();
    for (int i = 0; i < rects.size(); ++i) {
        if (!rects[i].contains(event->position()))
            continue;
        if (m_disabled.contains(i))
            return;
        setSelection(i);
        emit selectionChanged(i);
        return;
    }
}

void SkinSegmented::keyPressEvent(QKeyEvent* event)
{
    const int step = event->key() == Qt::Key_Left || event->key() == Qt::Key_Up      ? -1
                     : event->key() == Qt::Key_Right || event->key() == Qt::Key_Down ? 1
                                                                                     : 0;
    if (step == 0) {
        DesignWidget::keyPressEvent(event);
        return;
    }
    for (int i = m_selection + step; i >= 0 && i < m_labels.size(); i += step) {
        if (m_disabled.contains(i))
            continue;
        setSelection(i);
        emit selectionChanged(i);
        return;
    }
}

} // namespace wexora
