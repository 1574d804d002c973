#pragma once

#include "platform/HotKeys.h"

#include <QtCore/QHash>

namespace wexora {

// Hot keys for tests: registrations are kept, a test presses a combination, and it can refuse one.
class SimulatedHotKeys final : public HotKeys {
public:
    // Registering this combination fails with `status` from now on.
    void refuse(int keyCode, quint32 modifiers, int status);
    // Runs the combination's function; false when none is registered.
    bool press(int keyCode, quint32 modifiers);

    int registerHotKey(int keyCode, quint32 modifiers, std::function<void()> onPress) override;

private:
    static quint64 keyOf(int keyCode, quint32 modifiers) { return (quint64(quint32(keyCode)) << 32) | modifiers; }

    QHash<quint64, std::function<void()>> m_registered;
    QHash<quint64, int> m_refused;
};

} // namespace wexora
