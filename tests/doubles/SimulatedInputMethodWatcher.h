#pragma once

#include "platform/InputMethodWatcher.h"

#include <atomic>

namespace wexora {

// An input method the test composes with: setComposing stands for a preedit shown or committed.
class SimulatedInputMethodWatcher final : public InputMethodWatcher {
public:
    using InputMethodWatcher::setComposing;
    int starts() const { return m_starts; }

    void start() override { ++m_starts; }

private:
    std::atomic<int> m_starts = 0;
};

} // namespace wexora
