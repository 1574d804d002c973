#pragma once

#include "platform/Keys.h"

#include <functional>

namespace wexora {

// Whom a combination serves: pressed whatever window is in front, or only while another application's is
// (a key meant for the chat client in front leaves this application's own windows alone).
enum class HotKeyReach { anyWindow, otherApplications };

// System-wide key combinations: a registered combination runs its function on the main thread
// once per press (a held key's repeats are not presses), whichever application is in front unless
// its reach says otherwise.
class HotKeys {
public:
    virtual ~HotKeys() = default;
    // Registers `keys` (kCommandModifier | Qt::ShiftModifier | Qt::Key_H, say); answers 0, or a non-zero
    // status when the combination cannot be had (taken by another application, or no desktop to
    // register with).
    virtual int registerHotKey(QKeyCombination keys, std::function<void()> onPress, HotKeyReach reach) = 0;
    int registerHotKey(QKeyCombination keys, std::function<void()> onPress)
    {
        return registerHotKey(keys, std::move(onPress), HotKeyReach::anyWindow);
    }
    // Gives the combination back; nothing when it is not registered.
    virtual void unregisterHotKey(QKeyCombination keys) = 0;
};

} // namespace wexora
