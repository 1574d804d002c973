#pragma once

#include "platform/AXElement.h"

#include <optional>

namespace wexora {

// The chat window's message composer of a native client when its focused element is not the composer
// itself: the lowest settable text area wider than 120 points in the main (else focused) window, found by
// a bounded walk (8000 nodes, 60 levels, 1.5 s, 0.3 s per request). None when the window is minimised or
// no such area exists.
std::optional<AXElement> composerTextArea(const AXElement& application);

} // namespace wexora
