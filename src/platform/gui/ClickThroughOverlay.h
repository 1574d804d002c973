#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QRect>

#include <functional>
#include <memory>

class QSocketNotifier;
class QWidget;

namespace wexora {

class X11Connection;

// Keeps a panel of ours over another application's window, letting clicks through to it. The panel
// gets an empty input shape (Qt::WindowTransparentForInput) and bypasses the window manager
// (Qt::X11BypassWindowManagerHint): a managed window would catch the click in its frame, and an
// unmanaged one stays above the client when the client is raised. The panel follows the client:
// moves and resizes (ConfigureNotify) and restacking (the window manager's stacking list) place it
// again. Make, use and destroy it on the main thread; without an X11 desktop it does nothing.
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
    // Places and raises the panel from the client's current frame.
    void place();

private:
    void readEvents();

    QPointer<QWidget> m_panel;
    Placement m_placement;
    std::unique_ptr<X11Connection> m_x;
    std::unique_ptr<QSocketNotifier> m_notifier;
    quint32 m_window = 0;
};

} // namespace wexora
