#pragma once

#include "platform/Accessibility.h"
#include "platform/KeyPoster.h"
#include "platform/Pasteboard.h"
#include "platform/WindowList.h"
#include "platform/Workspace.h"

#include <chrono>
#include <memory>

namespace wexora {

// The desktop layers the Feishu desktop client's automation acts through, handed in by the
// composition root (the simulated ones in tests).
struct FeishuDesktopContext {
    std::shared_ptr<Accessibility> accessibility;
    std::shared_ptr<Workspace> workspace;
    std::shared_ptr<KeyPoster> keys;
    std::shared_ptr<Pasteboard> pasteboard;
    std::shared_ptr<WindowList> windows;
    // How long the client may take to act on each step of a write (a focus change, a posted key) before the
    // write counts as failed: a Chromium-based client on a busy machine may take seconds, and a paste that lands
    // after the writer gave up would bring the user's own copy back into the composer. A quiet client answers
    // within the first check.
    std::chrono::milliseconds clientPatience{3000};
};

} // namespace wexora
