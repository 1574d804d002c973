#pragma once

#include "platform/KeyPoster.h"

#include <chrono>
#include <memory>

namespace wexora {

class X11Connection;
class X11ReturnHold;

// Keys for a process on X11. XTest types into the focused window only, so the process's top-level
// window is activated first (a _NET_ACTIVE_WINDOW request) and the keys go out only once the
// keyboard focus is in it. Keys the Return hold watches pass it untouched.
class X11KeyPoster final : public KeyPoster {
public:
    X11KeyPoster(std::shared_ptr<X11Connection> connection, std::shared_ptr<X11ReturnHold> hold = {},
                 std::chrono::milliseconds activationTimeout = std::chrono::milliseconds(1000));

    bool postKey(qint64 pid, QKeyCombination keys) override;

private:
    std::shared_ptr<X11Connection> m_connection;
    std::shared_ptr<X11ReturnHold> m_hold;
    std::chrono::milliseconds m_activationTimeout;
};

} // namespace wexora
