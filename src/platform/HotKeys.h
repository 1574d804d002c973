#pragma once

#include "platform/Keys.h"

#include <functional>

namespace wexora {

// System-wide key combinations: a registered combination runs its function on the main thread
// whenever the user presses it, whichever application is in front.
class HotKeys {
public:
    virtual ~HotKeys() = default;
    // Registers `keys` (kCommandModifier | Qt::ShiftModifier | Qt::Key_H, say); answers 0, or a non-zero
    // status when the combination cannot be had (taken by another application, or no desktop to
    // register with).
    virtual int registerHotKey(QKeyCombination keys, std::function<void()> onPress) = 0;
    // Gives the combination back; nothing when it is not registered.
    virtual void unregisterHotKey(QKeyCombination keys) = 0;
};

} // namespace wexora
