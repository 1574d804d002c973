#include "overlay/NativeShieldPanel.h"

#include "design/ContinuousShape.h"
#include "overlay/FirstMouseHostingView.h"
#include "overlay/NativeCardView.h"
#include "overlay/NativeCardsView.h"
#include "overlay/NativeFlippedView.h"
#include "overlay/NativeShieldLayout.h"
#include "overlay/NativeShieldModel.h"
#include "platform/gui/ClickThroughOverlay.h"
#include "platform/gui/ScreenCoordinates.h"

#include <QtGui/QPainterPath>
#include <QtGui/QRegion>

#include <algorithm>
#include <cmath>

namespace wexora {

namespace {
// Rectangles read from other processes can be anything; beyond this they cannot be on a screen.
constexpr double kFarAway = 1e6;
constexpr double kFillRadius = 8;

double tame(double value)
{
    return std::isfinite(value) ? std::clamp(value, -kFarAway, kFarAway) : 0;
}

bool containsHalfOpen(const QRectF& rect, QPointF point)
{
    return point.x() >= rect.left() && point.x() < rect.right() && point.y() >= rect.top() && point.y() < rect.bottom();
}

// The whole pixels whose top-left corner lies in the rectangle, by the half-open rule of takesMouse.
QRect pixelsOf(const QRectF& rect)
{
    const int left = static_cast<int>(std::ceil(tame(rect.left())));
    const int top = static_cast<int>(std::ceil(tame(rect.top())));
    const int right = static_cast<int>(std::ceil(tame(rect.right())));
    const int bottom = static_cast<int>(std::ceil(tame(rect.bottom())));
    if (right <= left || bottom <= top)
        return {};
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

QRectF tamed(const QRectF& rect)
{
    return QRectF(QPointF(tame(rect.left()), tame(rect.top())), QPointF(tame(rect.right()), tame(rect.bottom())));
}

// The folded message a fill was grown from.
QRectF messageOf(const QRectF& fill)
{
    const QRectF message = tamed(fill).adjusted(NativeShieldLayout::kFillGrowthX, NativeShieldLayout::kFillGrowthY,
                                                -NativeShieldLayout::kFillGrowthX, -NativeShieldLayout::kFillGrowthY);
    return message.isValid() ? message : QRectF();
}

// Every pixel the rectangle touches, for what is painted.
QRect coveringPixels(const QRectF& rect)
{
    const QRectF tamed(QPointF(tame(rect.left()), tame(rect.top())), QPointF(tame(rect.right()), tame(rect.bottom())));
    return tamed.isEmpty() ? QRect() : tamed.toAlignedRect();
}

// The pixels of a rounded rectangle as painted: without a compositing manager the window shows only what
// this region says, and the unpainted corners of a plain rectangle would show black.
QRegion roundedPixels(const QRectF& rect, double radius)
{
    const QRect covering = coveringPixels(rect);
    if (covering.isEmpty())
        return {};
    const QRectF tamed(QPointF(tame(rect.left()), tame(rect.top())), QPointF(tame(rect.right()), tame(rect.bottom())));
    QPainterPath path;
    path.addRoundedRect(tamed, radius, radius);
    return QRegion(path.toFillPolygon().toPolygon(), Qt::WindingFill) & covering;
}
} // namespace

NativeShieldPanel::NativeShieldPanel(NativeShieldModel& model, const Clock& clock, QWidget* parent)
    : QWidget(parent), m_model(&model)
{
    // Unmanaged, so no frame, no focus and no place in the window cycle; the stacking step puts it above
    // the chat window. It lets every click through until it is given an input shape. X11 has no sharing
    // type, and an unmanaged window is on every desktop.
    ClickThroughOverlay::prepare(this);
    setWindowFlag(Qt::NoDropShadowWindowHint);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);

    m_container = new NativeFlippedView(this);
    m_background = m_container->addLayer(-2);
    m_fill = m_container->addLayer(-1);
    m_container->setLayerHidden(m_background, true);
    m_container->setLayerHidden(m_fill, true);

    m_cardsView = new NativeCardsView(model, clock);
    m_cardsHost = new FirstMouseHostingView(m_cardsView, m_container);
    QPointer<NativeShieldPanel> weak(this);
    m_cardsHost->setHitRegion([weak](QPointF point) { return weak && weak->cardsHitRegion(point); });
    // The fills are painted only under the cards, so a new set of cards reshapes them.
    connect(&model, &NativeShieldModel::layoutChanged, this, &NativeShieldPanel::rebuildShapes);
    resize(0, 0);
}

NativeShieldPanel::~NativeShieldPanel() = default;

void NativeShieldPanel::setWindowShapes(WindowShapes shapes)
{
    m_shapes = std::move(shapes);
    m_appliedInput.reset();
    m_appliedVisible.reset();
    refreshWindowShapes();
}

void NativeShieldPanel::setFrame(const QRectF& frame)
{
    if (m_frame == frame)
        return;
    m_frame = frame;
    setGeometry(qtRectFromScreen(frame).toRect());
    m_container->setGeometry(rect());
}

void NativeShieldPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_container->setGeometry(rect());
}

QRectF NativeShieldPanel::bounds() const
{
    return QRectF(QPointF(0, 0), QSizeF(m_container->size()));
}

QColor NativeShieldPanel::coverColor() const
{
    return m_container->layer(m_background).color;
}

bool NativeShieldPanel::coverShown() const
{
    return !m_container->layer(m_background).hidden;
}

void NativeShieldPanel::setCover(const QColor& color, bool shown)
{
    for (const int layer : {m_background, m_fill}) {
        m_container->setLayerColor(layer, color);
        m_container->setLayerHidden(layer, !shown);
    }
}

void NativeShieldPanel::applyRender(const Render& render)
{
    setFrame(render.frame);
    m_scrollOffset = QPointF(0, 0);
    m_cardsHost->setGeometry(m_container->rect());
    m_opaqueCover = render.opaque;
    m_holes = render.holes;
    m_fills = render.fills;
    setCover(render.coverColor, render.opaque);
    rebuildShapes();
}

void NativeShieldPanel::rebuildShapes()
{
    const QRectF b = bounds();
    QPainterPath background;
    for (const QRectF& piece : subtractRects(b, m_holes))
        background.addRect(piece);
    m_backgroundPath = background;
    // Fills overlap (a card stands over its message's fill): the union is painted, not the difference.
    QPainterPath fill;
    fill.setFillRule(Qt::WindingFill);
    for (const QRectF& rect : std::as_const(m_fills))
        fill.addRoundedRect(rect, kFillRadius, kFillRadius);
    m_fillPath = fill.isEmpty() ? fill : fill.intersected(fillReach());
    m_container->setLayerPath(m_background, m_backgroundPath);
    m_container->setLayerPath(m_fill, m_fillPath);
    rebuildOcclusion();
}

// The cover colour follows the desktop's scheme, and a chat client need not: where a fill reached past its
// card, a dark cover showed as a dark rim around the cards over a light chat (and a faint one in light). So a
// fill is painted only where it hides something: under its card, or over the message itself where the card is
// narrower than the message. Under a card it stops a pixel short of the card's edge, so the card's smoothed
// edge never blends with it.
QPainterPath NativeShieldPanel::fillReach() const
{
    QPainterPath reach;
    reach.setFillRule(Qt::WindingFill);
    for (const QRectF& fill : std::as_const(m_fills)) {
        const QRectF message = messageOf(fill);
        if (!message.isEmpty())
            reach.addRect(message);
    }
    if (m_model) {
        for (const NativeCard& card : m_model->layout().cards) {
            const QRectF under = tamed(card.rect.translated(m_scrollOffset)).adjusted(1, 1, -1, -1);
            if (!under.isEmpty())
                reach.addPath(continuousRoundedRect(under, NativeCardView::kRadius - 1));
        }
    }
    return reach;
}

void NativeShieldPanel::rebuildOcclusion()
{
    const QRectF b = bounds();
    QPainterPath occlusion;
    occlusion.setFillRule(Qt::WindingFill);
    for (const QRectF& piece : subtractRects(b, m_occluders))
        occlusion.addRect(piece);
    m_occlusionPath = occlusion;
    if (m_occluders.isEmpty()) {
        m_container->setClip(std::nullopt);
    } else {
        QRegion shown(QRect(QPoint(0, 0), m_container->size()));
        for (const QRectF& occluder : std::as_const(m_occluders))
            shown -= pixelsOf(occluder);
        m_container->setClip(shown);
    }
    refreshWindowShapes();
}

void NativeShieldPanel::scrollContent(double dx, double dy)
{
    const QPointF delta(dx, dy);
    m_scrollOffset += delta;
    for (QRectF& hole : m_holes)
        hole.translate(delta);
    for (QRectF& fill : m_fills)
        fill.translate(delta);
    m_cardsHost->setGeometry(m_container->rect().translated(m_scrollOffset.toPoint()));
    rebuildShapes();
}

bool NativeShieldPanel::takesMouse(QPointF point, const QList<QRectF>& rects) const
{
    for (const QRectF& occluder : m_occluders) {
        if (containsHalfOpen(occluder, point))
            return false;
    }
    return std::ranges::any_of(
        rects, [&](const QRectF& rect) { return containsHalfOpen(rect.translated(m_scrollOffset), point); });
}

bool NativeShieldPanel::cardsHitRegion(QPointF point) const
{
    if (!m_model)
        return false;
    const QList<QRectF> rects = m_model->layout().interactiveRects();
    return std::ranges::any_of(rects, [&](const QRectF& rect) { return containsHalfOpen(rect, point); });
}

QRegion NativeShieldPanel::inputRegion() const
{
    if (!m_model)
        return {};
    QRegion region;
    for (const QRectF& rect : m_model->layout().interactiveRects())
        region += pixelsOf(rect.translated(m_scrollOffset));
    for (const QRectF& occluder : m_occluders)
        region -= pixelsOf(occluder);
    return region & QRect(QPoint(0, 0), size());
}

QRegion NativeShieldPanel::visibleRegion() const
{
    QRegion region;
    if (m_opaqueCover) {
        for (const QRectF& piece : subtractRects(bounds(), m_holes))
            region += coveringPixels(piece);
        QRegion reach;
        for (const QRectF& fill : m_fills)
            reach += coveringPixels(messageOf(fill));
        if (m_model) {
            for (const NativeCard& card : m_model->layout().cards)
                reach += roundedPixels(card.rect.translated(m_scrollOffset), NativeCardView::kRadius);
        }
        for (const QRectF& fill : m_fills)
            region += roundedPixels(fill, kFillRadius) & reach;
    }
    if (m_model) {
        const NativeShieldLayout& layout = m_model->layout();
        for (const NativeCard& card : layout.cards)
            region += roundedPixels(card.rect.translated(m_scrollOffset), NativeCardView::kRadius);
        for (const NativeReveal& reveal : layout.reveals) {
            const QRect outline = coveringPixels(reveal.outline.translated(m_scrollOffset).adjusted(-1, -1, 1, 1));
            region += QRegion(outline) - QRegion(outline.adjusted(3, 3, -3, -3));
            region += coveringPixels(reveal.tab.translated(m_scrollOffset));
        }
    }
    for (const QRectF& occluder : m_occluders)
        region -= pixelsOf(occluder);
    return region & QRect(QPoint(0, 0), size());
}

void NativeShieldPanel::refreshWindowShapes()
{
    if (m_shapes.input) {
        const QRegion input = inputRegion();
        if (m_appliedInput != input) {
            m_appliedInput = input;
            m_shapes.input(input);
        }
    }
    if (m_shapes.visible) {
        const QRegion visible = visibleRegion();
        if (m_appliedVisible != visible) {
            m_appliedVisible = visible;
            m_shapes.visible(visible);
        }
    }
}

} // namespace wexora
