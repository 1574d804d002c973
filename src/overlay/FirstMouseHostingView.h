#pragma once

#include <QtCore/QPointF>
#include <QtWidgets/QWidget>

#include <functional>

namespace wexora {

// Hosts one content widget over another application's window. A click acts at once, also while this
// application is not active (an X11 client gets the press without being activated first, so nothing needs
// doing for that). With a hit region, mouse events at points the region refuses are not taken by the host
// or anything inside it: they are dropped here, and the window's input shape lets the desktop send such
// clicks to the window below in the first place.
class FirstMouseHostingView : public QWidget {
    Q_OBJECT
public:
    // The point is in the host's own coordinates, from its top-left corner.
    using HitRegion = std::function<bool(QPointF point)>;

    explicit FirstMouseHostingView(QWidget* content = nullptr, QWidget* parent = nullptr);

    // The one child, filling the host; a previous content is deleted.
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }

    // None (the default): every point goes to normal hit testing.
    void setHitRegion(HitRegion region) { m_hitRegion = std::move(region); }
    const HitRegion& hitRegion() const { return m_hitRegion; }
    // Whether a point in the host's coordinates reaches the views inside.
    bool takesPoint(QPointF point) const;

    static constexpr bool acceptsFirstMouse() { return true; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void watch(QObject* object);
    bool refuses(QObject* receiver, QEvent* event) const;

    QWidget* m_content = nullptr;
    HitRegion m_hitRegion;
};

} // namespace wexora
