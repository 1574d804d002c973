#include "doubles/SimulatedEventTap.h"

#include <algorithm>

namespace wexora {

SimulatedEventTap::SimulatedEventTap(std::chrono::milliseconds timeout) : m_timeout(timeout) {}

bool SimulatedEventTap::start(Callback callback)
{
    m_decisions = std::make_unique<TapDecisionThread>(QStringLiteral("simulatedTap"), m_timeout, std::move(callback));
    return true;
}

void SimulatedEventTap::stop()
{
    m_decisions.reset();
}

bool SimulatedEventTap::isRunning() const
{
    return m_decisions != nullptr;
}

void SimulatedEventTap::watch(std::optional<qint64> pid)
{
    std::lock_guard lock(m_mutex);
    m_watched = pid;
}

bool SimulatedEventTap::press(Qt::Key key, Qt::KeyboardModifiers modifiers, qint64 pid)
{
    return deliver({key, modifiers, pid}, std::ranges::find(kHeldKeys, key) != kHeldKeys.end());
}

bool SimulatedEventTap::pressAfterTyping(Qt::Key key, qint64 pid, std::chrono::milliseconds sinceTyping)
{
    return deliver({.key = key, .modifiers = {}, .pid = pid, .typedAt = std::chrono::steady_clock::now() - sinceTyping},
                   std::ranges::find(kHeldKeys, key) != kHeldKeys.end());
}

bool SimulatedEventTap::click(QPointF location, qint64 pid)
{
    return deliver({.key = Qt::Key_unknown, .modifiers = {}, .pid = pid, .leftButton = location}, true);
}

bool SimulatedEventTap::deliver(const KeyEvent& event, bool heldKind)
{
    bool watched = false;
    {
        std::lock_guard lock(m_mutex);
        watched = m_watched == event.pid;
    }
    const bool held = m_decisions && watched && heldKind;
    const bool swallowed = held && m_decisions->decide(event).value_or(false);
    if (!swallowed) {
        std::lock_guard lock(m_mutex);
        m_delivered.append(event);
    }
    return !swallowed;
}

QList<SimulatedEventTap::KeyEvent> SimulatedEventTap::delivered() const
{
    std::lock_guard lock(m_mutex);
    return m_delivered;
}

} // namespace wexora
