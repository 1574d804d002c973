#include "doubles/SimulatedHotKeys.h"

namespace wexora {

void SimulatedHotKeys::refuse(QKeyCombination keys, int status)
{
    m_refused.insert(keys, status);
}

bool SimulatedHotKeys::press(QKeyCombination keys)
{
    const auto found = m_registered.find(keys);
    if (found == m_registered.end() || !*found) {
        return false;
    }
    (*found)();
    return true;
}

int SimulatedHotKeys::registerHotKey(QKeyCombination keys, std::function<void()> onPress, HotKeyReach reach)
{
    if (const int status = m_refused.value(keys); status != 0) {
        return status;
    }
    m_registered.insert(keys, std::move(onPress));
    m_reach.insert(keys, reach);
    return 0;
}

void SimulatedHotKeys::unregisterHotKey(QKeyCombination keys)
{
    m_registered.remove(keys);
    m_reach.remove(keys);
}

std::optional<HotKeyReach> SimulatedHotKeys::reachOf(QKeyCombination keys) const
{
    if (!m_reach.contains(keys)) {
        return std::nullopt;
    }
    return m_reach.value(keys);
}

bool SimulatedHotKeys::isRegistered(QKeyCombination keys) const
{
    return m_registered.contains(keys);
}

} // namespace wexora
