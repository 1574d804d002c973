#pragma once

#include "platform/HotKeys.h"

#include <QtCore/QHash>

#include <optional>

namespace wexora {

// Hot keys for tests: registrations are kept, a test presses a combination, and it can refuse one.
class SimulatedHotKeys final : public HotKeys {
public:
    // Registering this combination fails with `status` from now on.
    void refuse(QKeyCombination keys, int status);
    // Runs the combination's function; false when none is registered.
    bool press(QKeyCombination keys);

    bool isRegistered(QKeyCombination keys) const;
    std::optional<HotKeyReach> reachOf(QKeyCombination keys) const;

    using HotKeys::registerHotKey;
    int registerHotKey(QKeyCombination keys, std::function<void()> onPress, HotKeyReach reach) override;
    void unregisterHotKey(QKeyCombination keys) override;

private:
    QHash<QKeyCombination, std::function<void()>> m_registered;
    QHash<QKeyCombination, int> m_refused;
    QHash<QKeyCombination, HotKeyReach> m_reach;
};

} // namespace wexora
