#pragma once

#include "platform/AXElement.h"

namespace wexora {

// A native chat client's message composer: its element and the process that shows it.
struct NativeComposerBox {
    AXElement element;
    qint64 pid = 0;

    bool operator==(const NativeComposerBox&) const = default;
};

} // namespace wexora
