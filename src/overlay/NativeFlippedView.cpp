#include "overlay/NativeFlippedView.h"

#include <QtGui/QPainter>

#include <algorithm>

namespace wexora {

NativeFlippedView::NativeFlippedView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
}

int NativeFlippedView::addLayer(double z)
{
    m_layers.push_back(ShapeLayer{.z = z});
    return static_cast<int>(m_layers.size()) - 1;
}

void NativeFlippedView::setLayerPath(int index, const QPainterPath& path)
{
    auto& layer = m_layers.at(static_cast<size_t>(index));
    if (layer.path == path)
        return;
    layer.path = path;
    if (!layer.hidden)
        update();
}

void NativeFlippedView::setLayerColor(int index, const QColor& color)
{
    auto& layer = m_layers.at(static_cast<size_t>(index));
    if (layer.color == color)
        return;
    layer.color = color;
    if (!layer.hidden)
        update();
}

void NativeFlippedView::setLayerHidden(int index, bool hidden)
{
    auto& layer = m_layers.at(static_cast<size_t>(index));
    if (layer.hidden == hidden)
        return;
    layer.hidden = hidden;
    update();
}

void NativeFlippedView::setClip(const std::optional<QRegion>& clip)
{
    if (m_clip == clip)
        return;
    m_clip = clip;
    // An empty mask means "no mask" to Qt, so a view clipped away entirely is hidden instead.
    if (!clip) {
        clearMask();
        setVisible(true);
    } else if (clip->isEmpty()) {
        clearMask();
        setVisible(false);
    } else {
        setMask(*clip);
        setVisible(true);
    }
    update();
}

void NativeFlippedView::paintEvent(QPaintEvent*)
{
    std::vector<const ShapeLayer*> order;
    order.reserve(m_layers.size());
    for (const auto& layer : m_layers) {
        if (!layer.hidden && !layer.path.isEmpty())
            order.push_back(&layer);
    }
    std::stable_sort(order.begin(), order.end(), [](const auto* a, const auto* b) { return a->z < b->z; });
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const ShapeLayer* layer : order)
        painter.fillPath(layer->path, layer->color);
}

} // namespace wexora
