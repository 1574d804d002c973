#pragma once

#include "platform/EventTap.h"

#include <QtCore/QString>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace wexora {

// Runs an event tap's callback on a thread of its own, so the thread that holds a key can stop
// waiting when the callback is too slow: the key then passes and the late answer is dropped. A
// callback that hangs delays the decisions queued behind it, and each of those passes at its own
// time-out, so a hung decision never holds the keyboard longer than the time-out.
class TapDecisionThread {
public:
    TapDecisionThread(const QString& name, std::chrono::milliseconds timeout, EventTap::Callback callback);
    ~TapDecisionThread();
    TapDecisionThread(const TapDecisionThread&) = delete;
    TapDecisionThread& operator=(const TapDecisionThread&) = delete;

    // The callback's answer (true swallows), or none when it did not come within the time-out.
    std::optional<bool> decide(const EventTap::KeyEvent& event);

private:
    struct Job {
        EventTap::KeyEvent event;
        bool done = false;
        bool swallow = false;
    };
    void run();

    const std::chrono::milliseconds m_timeout;
    const EventTap::Callback m_callback;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::shared_ptr<Job>> m_jobs;
    bool m_stopping = false;
    std::thread m_thread; // last: starts once the fields above exist
};

} // namespace wexora
