#pragma once

#include <QtCore/QtGlobal>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

namespace wexora {

// The serial queue on which every judgment cache writes its file: one worker thread for the whole
// process, running work items one at a time in the order of their due times (ties in the order they
// were scheduled). Work runs without the queue's lock held, so an item may schedule or cancel others.
class JudgmentWriteQueue {
public:
    static constexpr const char* kLabel = "ai.torvix.Quendlewarrow.judgments";
    using SteadyClock = std::chrono::steady_clock;

    JudgmentWriteQueue();
    // Same as shutdown().
    ~JudgmentWriteQueue();
    JudgmentWriteQueue(const JudgmentWriteQueue&) = delete;
    JudgmentWriteQueue& operator=(const JudgmentWriteQueue&) = delete;

    // The process-wide queue, started on first use and never destroyed (stores may outlive static
    // destruction); it is shut down at exit, so nothing is written while the process tears down.
    static JudgmentWriteQueue& shared();

    // Drops the items still waiting, waits for the one running, if any, and stops the worker. Later items
    // are dropped at once. Never call it from the worker.
    void shutdown();

    // Runs `work` on the worker once `due` has come; the id can cancel it until it starts.
    quint64 schedule(SteadyClock::time_point due, std::function<void()> work);
    // Removes a waiting item; false when it has started, finished or never existed.
    bool cancel(quint64 id);
    // Makes a waiting item due now; false when it is not waiting.
    bool runNow(quint64 id);
    // Blocks until every item due by now (and the one running) has finished. Never call it from the worker.
    void waitForDue();

private:
    using Key = std::pair<SteadyClock::time_point, quint64>;

    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::map<Key, std::function<void()>> m_items;
    std::unordered_map<quint64, SteadyClock::time_point> m_dueById;
    quint64 m_nextId = 1;
    bool m_stopping = false;
    std::thread m_worker;
};

} // namespace wexora
