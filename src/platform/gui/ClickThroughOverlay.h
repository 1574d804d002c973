#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QRect>
#include <QtGui/QRegion>

#include <functional>
#include <memory>
#include <optional>

class QSocketNotifier;
class QWidget;

namespace wexora {

class X11Connection;

// Keeps a panel of ours over another application's window, letting clicks through to it. The panel
// gets an empty input shape (Qt::WindowTransparentForInput) until given one, and bypasses the window
// manager (Qt::X11BypassWindowManagerHint): a managed window would catch the click in its frame. The panel
// follows the client: moves and resizes (ConfigureNotify) and restacking (the window manager's stacking
// list) place it again, stacked just above the client, so a window raised over the client covers the panel
// too. Requests on the panel's window go through Qt's own connection, in order with Qt's. Make, use and
// destroy it on the main thread; without an X11 desktop it does nothing.
class ClickThroughOverlay : public QObject {
    Q_OBJECT
public:
    // Where the panel goes, from the client window's frame (root coordinates, without shadows).
    using Placement = std::function<QRect(const QRect& clientFrame)>;

    ClickThroughOverlay(QWidget* panel, Placement placement, QObject* parent = nullptr);
    ~ClickThroughOverlay() override;

    // Sets the window flags that make a panel click-through and unmanaged (before it is shown).
    static void prepare(QWidget* panel);

    // Follows this X window (0: none, the panel stays where it is). False without an X11 desktop.
    bool follow(quint32 window);
    // Places the panel from the client's current frame, just above the client.
    void place();

    // Where the panel takes clicks, in its own coordinates; an empty region lets every click through.
    // Kept over hiding and showing. False without an X11 desktop.
    bool setInputRegion(const QRegion& region);
    // The part of the panel that is drawn, in its own coordinates. Without a compositing manager an ARGB
    // window is not blended, so the rest is cut out of the window's shape to show the client; with one
    // the window keeps its whole shape and its transparent pixels do that. A compositing manager that
    // starts or quits later gets the window's shape set again. False without an X11 desktop.
    bool setShownRegion(const QRegion& region);
    // Whether a compositing manager owns the first screen's selection (_NET_WM_CM_S0). Followed through the
    // server's selection events, so asking costs no request; asked of the server each time where it has no
    // XFixes.
    bool compositingManagerRunning() const;
    // Stacks the panel right above this client window's top-level frame, not above everything.
    bool stackAbove(quint32 window);
    // Stacks the panel right above this window's top-level frame now and again whenever the desktop restacks
    // that frame (the client raised by a click into it, by the window manager or by another program), as the
    // event arrives; 0 stops it. The reference may be another panel of ours: a companion kept above the panel
    // follows it as the panel follows the client. False without an X11 desktop.
    bool keepAbove(quint32 window);

signals:
    // The window manager's stacking list changed (a window was raised, lowered, mapped or unmapped).
    void stackingChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void readEvents();
    // Events read while waiting for a reply stay in the connection's queue without waking the notifier.
    void readEventsLater();
    void applyShapes();
    void watchCompositingManager();
    bool askCompositingManager() const;

    QPointer<QWidget> m_panel;
    Placement m_placement;
    std::unique_ptr<X11Connection> m_x;
    quint32 m_compositingSelection = 0; // the atom _NET_WM_CM_S0
    // The first XFixes event code while the selection's owner is followed; none asks the server each time.
    std::optional<quint8> m_xfixesEvent;
    bool m_compositing = false;
    bool m_readQueued = false;
    bool m_reading = false;
    std::unique_ptr<QSocketNotifier> m_notifier;
    quint32 m_window = 0;
    // keepAbove's window and its top-level frame as last found.
    quint32 m_keepAbove = 0;
    quint32 m_keepAboveFrame = 0;
    // The window right below that frame at its last ConfigureNotify; a change is a restacking.
    quint32 m_keepAboveSibling = ~0u;
    // That frame's place and size at its last ConfigureNotify. One that leaves them as they were is a restacking
    // even with the same window below: the frame raised over us and then stacked back onto that window.
    std::optional<QRect> m_keepAboveGeometry;
    std::optional<QRegion> m_inputRegion;
    std::optional<QRegion> m_shownRegion;
};

} // namespace wexora
