#pragma once

#include <QtCore/QPointF>
#include <QtCore/QtGlobal>

#include <functional>
#include <optional>

namespace wexora {

// Watching the mouse without taking its events: monitors see button presses, releases and drags, and
// never swallow or change them. Handlers run on the main thread.
class EventMonitors {
public:
    enum class Button { left, right, other };
    enum class Kind { down, up, dragged };
    struct MouseEvent {
        Kind kind = Kind::down;
        Button button = Button::left;
        // Global position, origin at the top left of the primary screen (the accessibility frames' space);
        // none when the desktop gave no position with the event.
        std::optional<QPointF> location;
    };
    using Handler = std::function<void(const MouseEvent& event)>;

    virtual ~EventMonitors() = default;
    // Events aimed at other applications' windows. Answers a token for removeMonitor, or 0 when the desktop
    // declines to watch.
    virtual int addGlobalMonitor(Handler handler) = 0;
    // Events aimed at this application's own windows.
    virtual int addLocalMonitor(Handler handler) = 0;
    virtual void removeMonitor(int token) = 0;
    // The pointer's global position now (same space as MouseEvent::location).
    virtual QPointF pointerLocation() const = 0;
    // The mouse buttons held down now.
    virtual Qt::MouseButtons pressedButtons() const = 0;
};

} // namespace wexora
