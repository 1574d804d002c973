#pragma once

#include "platform/Accessibility.h"
#include "platform/KeyPoster.h"
#include "platform/Pasteboard.h"
#include "platform/WindowList.h"
#include "platform/Workspace.h"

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
};

} // namespace wexora
