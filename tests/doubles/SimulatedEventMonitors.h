#pragma once

#include "platform/EventMonitors.h"

#include <QtCore/QHash>

namespace wexora {

// Mouse monitors for tests: a test sends events to the global or the local monitors, moves the pointer,
// holds buttons, and can make the desktop decline new monitors.
class SimulatedEventMonitors final : public EventMonitors {
public:
    void sendGlobal(const MouseEvent& event);
    void sendLocal(const MouseEvent& event);
    void setPointerLocation(QPointF location);
    void setPressedButtons(Qt::MouseButtons buttons);
    void setDeclining(bool declining);
    int monitorCount() const;

    int addGlobalMonitor(Handler handler) override;
    int addLocalMonitor(Handler handler) override;
    void removeMonitor(int token) override;
    QPointF pointerLocation() const override;
    Qt::MouseButtons pressedButtons() const override;

private:
    int add(Handler handler, bool global);
    void send(const MouseEvent& event, bool global);

    struct Monitor {
        Handler handler;
        bool global = true;
    };
    QHash<int, Monitor> m_monitors;
    int m_next = 1;
    QPointF m_pointer;
    Qt::MouseButtons m_buttons;
    bool m_declining = false;
};

} // namespace wexora
