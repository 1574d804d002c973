#include "platform/WorkspaceSnapshot.h"

#include <algorithm>

namespace wexora {

void WorkspaceSnapshot::take(const Workspace& source)
{
    // Asked outside the lock: the source may take its time, and readers keep the last answers meanwhile.
    QList<RunningApplication> running = source.runningApplications();
    std::optional<RunningApplication> front = source.frontmostApplication();
    const bool selfActive = source.isSelfActive();
    std::lock_guard lock(m_mutex);
    m_running = std::move(running);
    m_front = std::move(front);
    m_selfActive = selfActive;
    ++m_taken;
}

int WorkspaceSnapshot::taken() const
{
    std::lock_guard lock(m_mutex);
    return m_taken;
}

QList<RunningApplication> WorkspaceSnapshot::runningApplications() const
{
    std::lock_guard lock(m_mutex);
    return m_running;
}

std::optional<RunningApplication> WorkspaceSnapshot::frontmostApplication() const
{
    std::lock_guard lock(m_mutex);
    return m_front;
}

bool WorkspaceSnapshot::isActive(const RunningApplication& application) const
{
    std::lock_guard lock(m_mutex);
    return application.pid > 0 && m_front && m_front->pid == application.pid;
}

bool WorkspaceSnapshot::isTerminated(const RunningApplication& application) const
{
    std::lock_guard lock(m_mutex);
    return std::none_of(m_running.cbegin(), m_running.cend(),
                        [&](const RunningApplication& running) { return running.pid == application.pid; });
}

bool WorkspaceSnapshot::isSelfActive() const
{
    std::lock_guard lock(m_mutex);
    return m_selfActive;
}

} // namespace wexora
