#pragma once

#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtWidgets/QWidget>

namespace wexora {

class ClickThroughOverlay;
class FirstMouseHostingView;
class NativeCoolCheckModel;
class NativeCoolCheckView;

// The floating panel that carries the cool-check card above a chat client's composer: unmanaged by the window
// manager, never focused (the client stays active and keeps the keyboard), clear, without a window shadow,
// taking clicks over its whole frame so the first click on a button acts; without a compositing manager only
// the card itself is shown. Its owner places it and orders it in and out; it is never closed or rebuilt.
class NativeCoolCheckPanel : public QWidget {
    Q_OBJECT
public:
    explicit NativeCoolCheckPanel(NativeCoolCheckModel& model);
    ~NativeCoolCheckPanel() override;

    // Moves the panel to a frame in Qt's top-left space; an unchanged frame leaves the window alone.
    void setFrame(const QRectF& frame);
    QRectF frame() const { return m_frame; }
    // Shows it above everything without activating it; ordering out hides it.
    void orderFront();
    void orderOut();

    NativeCoolCheckView* view() const { return m_view; }

private:
    // Clicks over the whole frame; shown, without a compositing manager, only where the card is.
    void giveShapes();

    QRectF m_frame;
    FirstMouseHostingView* m_host = nullptr;
    NativeCoolCheckView* m_view = nullptr;
    QPointer<ClickThroughOverlay> m_overlay;
};

} // namespace wexora
