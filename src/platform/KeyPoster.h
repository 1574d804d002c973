#pragma once

#include "platform/Keys.h"

#include <QtCore/QtGlobal>

namespace wexora {

// Key events posted to one process, as a user's key press would arrive there.
class KeyPoster {
public:
    virtual ~KeyPoster() = default;
    // Posts the key down then up with the combination's modifiers held on both (kCommandModifier | Qt::Key_V
    // pastes; Qt::Key_Backspace alone deletes the selection). False when the events cannot be made
    // (nothing was posted then).
    virtual bool postKey(qint64 pid, QKeyCombination keys) = 0;
};

} // namespace wexora
