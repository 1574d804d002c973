#pragma once

#include <QtGui/QColor>
#include <QtGui/QPainterPath>
#include <QtGui/QRegion>
#include <QtWidgets/QWidget>

#include <optional>
#include <vector>

namespace wexora {

// A container whose coordinates start at the top left, y growing down, and that paints a few shape layers
// (a path in one colour, shown or hidden) behind its children, back to front by z. Qt widgets are top-left
// already; what this adds is the layer stack of a layer-backed view. `setClip` masks the view and its
// children alike, so what lies outside the clip is neither painted nor hit.
class NativeFlippedView : public QWidget {
    Q_OBJECT
public:
    struct ShapeLayer {
        QPainterPath path;
        QColor color;
        double z = 0;
        bool hidden = false;
    };

    explicit NativeFlippedView(QWidget* parent = nullptr);

    static constexpr bool isFlipped() { return true; }

    // Adds a layer and answers its index; layers keep their index for the view's life.
    int addLayer(double z);
    const ShapeLayer& layer(int index) const { return m_layers.at(static_cast<size_t>(index)); }
    void setLayerPath(int index, const QPainterPath& path);
    void setLayerColor(int index, const QColor& color);
    void setLayerHidden(int index, bool hidden);

    // None: everything shows. An empty region hides the whole view.
    void setClip(const std::optional<QRegion>& clip);
    const std::optional<QRegion>& clip() const { return m_clip; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<ShapeLayer> m_layers;
    std::optional<QRegion> m_clip;
};

} // namespace wexora
