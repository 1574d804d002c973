#include "doubles/SimulatedHotKeys.h"

namespace wexora {

void SimulatedHotKeys::refuse(int keyCode, quint32 modifiers, int status)
{
    m_refused.insert(keyOf(keyCode, modifiers), status);
}

bool SimulatedHotKeys::press(int keyCode, quint32 modifiers)
{
    const auto found = m_registered.find(keyOf(keyCode, modifiers));
    if (found == m_registered.end() || !*found) {
        return false;
    }
    (*found)();
    return true;
}

int SimulatedHotKeys::registerHotKey(int keyCode, quint32 modifiers, std::function<void()> onPress)
{
    const quint64 key = keyOf(keyCode, modifiers);
    if (const int status = m_refused.value(key); status != 0) {
        return status;
    }
    m_registered.insert(key, std::move(onPress));
    return 0;
}

} // namespace wexora
