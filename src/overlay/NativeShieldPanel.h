#pragma once

#include <QtCore/QList>
#include <QtCore/QPointF>
#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtGui/QColor>
#include <QtGui/QPainterPath>
#include <QtGui/QRegion>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

namespace wexora {

class Clock;
class FirstMouseHostingView;
class NativeCardsView;
class NativeFlippedView;
class NativeShieldModel;

// The panel a controller lays over a chat client's message area: a cover in the client's background colour
// with holes where the chat shows through, rounded fills over folded messages, the model's cards on top, all
// cut away where another application's window lies above the chat. It never takes the focus, has no frame
// or shadow and is clear where it paints nothing. Clicks reach it only over the layout's interactive
// rectangles (cards, reveal tabs, fills, blocked rows) and never under an occluder: that rule is
// `takesMouse`, and the window's input shape is made from it whenever layout, scroll or occluders change.
// All rectangles are in the panel's own coordinates: top left of the message area, y down, in points.
class NativeShieldPanel : public QWidget {
    Q_OBJECT
public:
    // Where the desktop is told the panel's shapes; the real form is the X11 overlay helper, tests record.
    struct WindowShapes {
        // Where the panel takes the mouse; an empty region passes every click to the window below.
        std::function<void(const QRegion&)> input;
        // What the panel paints, for a desktop that cannot blend a clear window (no compositing manager).
        std::function<void(const QRegion&)> visible;
    };

    // One apply's panel work: the frame (screen coordinates, origin bottom left), holes and fills of the
    // layout, whether the cover shows, and its colour.
    struct Render {
        QRectF frame;
        QList<QRectF> holes;
        QList<QRectF> fills;
        bool opaque = false;
        QColor coverColor;
    };

    NativeShieldPanel(NativeShieldModel& model, const Clock& clock, QWidget* parent = nullptr);
    ~NativeShieldPanel() override;

    NativeFlippedView* container() const { return m_container; }
    FirstMouseHostingView* cardsHost() const { return m_cardsHost; }
    NativeCardsView* cardsView() const { return m_cardsView; }

    void setWindowShapes(WindowShapes shapes);

    // The panel's frame in screen coordinates with the origin at the bottom left; none before the first.
    const std::optional<QRectF>& frame() const { return m_frame; }
    void setFrame(const QRectF& frame);

    const QList<QRectF>& holes() const { return m_holes; }
    void setHoles(const QList<QRectF>& holes) { m_holes = holes; }
    const QList<QRectF>& fills() const { return m_fills; }
    void setFills(const QList<QRectF>& fills) { m_fills = fills; }
    const QList<QRectF>& occluders() const { return m_occluders; }
    void setOccluders(const QList<QRectF>& occluders) { m_occluders = occluders; }
    QPointF scrollOffset() const { return m_scrollOffset; }
    bool opaqueCover() const { return m_opaqueCover; }

    // The colour of both cover layers, and whether they show.
    QColor coverColor() const;
    bool coverShown() const;
    void setCover(const QColor& color, bool shown);

    // Frame, holes, fills and cover of one apply; scroll back to zero, cards at the container's bounds.
    void applyRender(const Render& render);
    // Background and fill paths from holes and fills, then the occlusion.
    void rebuildShapes();
    // The mask that hides whatever lies under an occluder.
    void rebuildOcclusion();
    // Follows a scroll of the chat's message table until the next apply: holes, fills and cards move along.
    void scrollContent(double dx, double dy);

    // Whether the panel takes a click at `point` given the interactive rectangles of the current layout.
    // Containment includes the top and left edges and excludes the bottom and right ones.
    bool takesMouse(QPointF point, const QList<QRectF>& rects) const;
    // The cards host's question, in its own coordinates (which already follow a scroll).
    bool cardsHitRegion(QPointF point) const;

    QPainterPath backgroundPath() const { return m_backgroundPath; }
    QPainterPath fillPath() const { return m_fillPath; }
    QPainterPath occlusionPath() const { return m_occlusionPath; }
    // The whole pixels where takesMouse holds for the model's layout, within the panel.
    QRegion inputRegion() const;
    // The pixels the panel paints at all.
    QRegion visibleRegion() const;
    // Always false: the panel never becomes the focused window.
    static constexpr bool canBecomeKey() { return false; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QRectF bounds() const;
    // Where a fill is painted at all: under the cards and over the folded messages.
    QPainterPath fillReach() const;
    void refreshWindowShapes();

    QPointer<NativeShieldModel> m_model;
    NativeFlippedView* m_container = nullptr;
    int m_background = -1;
    int m_fill = -1;
    FirstMouseHostingView* m_cardsHost = nullptr;
    NativeCardsView* m_cardsView = nullptr;
    QList<QRectF> m_holes;
    QList<QRectF> m_fills;
    QList<QRectF> m_occluders;
    QPointF m_scrollOffset;
    bool m_opaqueCover = false;
    std::optional<QRectF> m_frame;
    QPainterPath m_backgroundPath;
    QPainterPath m_fillPath;
    QPainterPath m_occlusionPath;
    WindowShapes m_shapes;
    std::optional<QRegion> m_appliedInput;
    std::optional<QRegion> m_appliedVisible;
};

} // namespace wexora
