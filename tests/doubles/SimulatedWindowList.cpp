#include "doubles/SimulatedWindowList.h"

namespace wexora {

void SimulatedWindowList::setWindows(const QList<WindowInfo>& windows)
{
    std::lock_guard lock(m_mutex);
    m_windows = windows;
}

void SimulatedWindowList::setUnavailable(bool unavailable)
{
    std::lock_guard lock(m_mutex);
    m_unavailable = unavailable;
}

std::optional<QList<WindowInfo>> SimulatedWindowList::onScreenWindows() const
{
    std::lock_guard lock(m_mutex);
    if (m_unavailable) {
        return std::nullopt;
    }
    return m_windows;
}

} // namespace wexora
