#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace wexora {

// Tells whether the user is composing through an input method (pinyin typed, not yet committed). Return
// during a composition commits it and sends nothing, so it is never a send. The input methods cannot be
// asked for their state: a watcher follows what they announce from the moment it starts, and anything it has
// not seen counts as not composing. Only a flag is kept, never the text being composed.
class InputMethodWatcher {
public:
    virtual ~InputMethodWatcher() = default;
    // Subscribes to the input methods (main thread); a second call does nothing.
    virtual void start() = 0;

    // The focused input context shows a composition now. Any thread.
    bool isComposing() const
    {
        std::lock_guard lock(m_mutex);
        return m_composing;
    }
    // Waits until a composition shows or the deadline passes, and says whether one shows. An input method
    // announces a composition a moment after the key that began it, so a key that follows at once may
    // come before the news. Any thread but the main one, where the announcements arrive.
    bool waitForComposition(std::chrono::steady_clock::time_point deadline) const
    {
        std::unique_lock lock(m_mutex);
        ++m_waiting;
        const bool composing = m_changed.wait_until(lock, deadline, [this] { return m_composing; });
        --m_waiting;
        return composing;
    }
    // Threads in waitForComposition now (tests wait on it).
    int waiting() const
    {
        std::lock_guard lock(m_mutex);
        return m_waiting;
    }

protected:
    void setComposing(bool composing)
    {
        {
            std::lock_guard lock(m_mutex);
            m_composing = composing;
        }
        m_changed.notify_all();
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    bool m_composing = false;
    mutable int m_waiting = 0;
};

} // namespace wexora
