#pragma once

#include <QtCore/QtGlobal>

#include <functional>

namespace wexora {

// System-wide key combinations: a registered combination runs its function on the main thread
// whenever the user presses it, whichever application is in front.
class HotKeys {
public:
    // Modifier masks of a combination.
    static constexpr quint32 kCommand = 256;
    static constexpr quint32 kShift = 512;
    static constexpr quint32 kOption = 2048;
    static constexpr quint32 kControl = 4096;

    virtual ~HotKeys() = default;
    // Registers virtual key code `keyCode` with `modifiers`; answers 0, or a non-zero status when the
    // combination cannot be had (taken by another application, or no desktop to register with).
    virtual int registerHotKey(int keyCode, quint32 modifiers, std::function<void()> onPress) = 0;
};

} // namespace wexora
