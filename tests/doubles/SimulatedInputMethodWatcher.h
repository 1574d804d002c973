#pragma once

#include "platform/InputMethodWatcher.h"

#include <atomic>

namespace wexora {

// An input method the test composes with: setComposing stands for a preedit shown or committed.
class SimulatedInputMethodWatcher final : public InputMethodWatcher {
public:
    void setComposing(bool composing) { m_composing = composing; }
    int starts() const { return m_starts; }

    void start() override { ++m_starts; }
    bool isComposing() const override { return m_composing; }

private:
    std::atomic<bool> m_composing = false;
    std::atomic<int> m_starts = 0;
};

} // namespace wexora
