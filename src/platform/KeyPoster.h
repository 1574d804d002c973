#pragma once

#include <QtCore/QtGlobal>

namespace wexora {

// Key events posted to one process, as a user's key press would arrive there.
class KeyPoster {
public:
    // Virtual key codes the Parts use.
    static constexpr int kKeyA = 0;
    static constexpr int kKeyV = 9;
    static constexpr int kKeyDelete = 51;
    // Modifier flags.
    static constexpr quint64 kCommandFlag = 0x100000;

    virtual ~KeyPoster() = default;
    // Posts key-down then key-up with `flags` on both. False when the events cannot be made (nothing
    // was posted then).
    virtual bool postKey(qint64 pid, int keyCode, quint64 flags) = 0;
};

} // namespace wexora
