#include "doubles/SimulatedEventMonitors.h"

namespace wexora {

void SimulatedEventMonitors::sendGlobal(const MouseEvent& event)
{
    send(event, true);
}

void SimulatedEventMonitors::sendLocal(const MouseEvent& event)
{
    send(event, false);
}

// A copy: a handler may remove monitors while it runs.
void SimulatedEventMonitors::send(const MouseEvent& event, bool global)
{
    const auto monitors = m_monitors;
    for (auto it = monitors.begin(); it != monitors.end(); ++it) {
        if (it->global == global && m_monitors.contains(it.key()) && it->handler) {
            it->handler(event);
        }
    }
}

void SimulatedEventMonitors::setPointerLocation(QPointF location)
{
    m_pointer = location;
}

void SimulatedEventMonitors::setPressedButtons(Qt::MouseButtons buttons)
{
    m_buttons = buttons;
}

void SimulatedEventMonitors::setDeclining(bool declining)
{
    m_declining = declining;
}

int SimulatedEventMonitors::monitorCount() const
{
    return int(m_monitors.size());
}

int SimulatedEventMonitors::add(Handler handler, bool global)
{
    if (m_declining) {
        return 0;
    }
    const int token = m_next++;
    m_monitors.insert(token, Monitor{std::move(handler), global});
    return token;
}

int SimulatedEventMonitors::addGlobalMonitor(Handler handler)
{
    return add(std::move(handler), true);
}

int SimulatedEventMonitors::addLocalMonitor(Handler handler)
{
    return add(std::move(handler), false);
}

void SimulatedEventMonitors::removeMonitor(int token)
{
    m_monitors.remove(token);
}

QPointF SimulatedEventMonitors::pointerLocation() const
{
    return m_pointer;
}

Qt::MouseButtons SimulatedEventMonitors::pressedButtons() const
{
    return m_buttons;
}

} // namespace wexora
