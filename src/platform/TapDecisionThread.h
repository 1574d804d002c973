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
// time-out, so a hung decision never holds the keyboard longer than the time-out. Each event the
// callback sees carries its answer (KeyEvent::answer): a callback that answers before it acts learns
// whether the key still waits, and a late one changes nothing for a key that has already gone on. A key
// answered early is still held until the callback returns (keys typed meanwhile wait behind it, not in
// the middle of what the callback writes), or until the time-out, when it is swallowed as answered.
class TapDecisionThread {
public:
    TapDecisionThread(const QString& name, std::chrono::milliseconds timeout, EventTap::Callback callback);
    ~TapDecisionThread();
    TapDecisionThread(const TapDecisionThread&) = delete;
    TapDecisionThread& operator=(const TapDecisionThread&) = delete;

    // The callback's answer (true swallows), or none when it did not come within the time-out.
    std::optional<bool> decide(const EventTap::KeyEvent& event);

private:
    // One held key. Its answer and the holder giving up are decided under one lock, so an answer is either
    // taken in time or known to be late, never both.
    struct Job {
        EventTap::KeyEvent event;
        std::mutex mutex;
        std::condition_variable answered;
        std::optional<bool> swallow;
        bool finished = false;  // the callback returned
        bool abandoned = false; // the holder stopped waiting without an answer: the key went on

        bool give(bool swallowIt);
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
