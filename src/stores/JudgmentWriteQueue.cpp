#include "stores/JudgmentWriteQueue.h"

#include <cstdlib>
#include <future>

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace wexora {

JudgmentWriteQueue::JudgmentWriteQueue()
{
    m_worker = std::thread([this] { run(); });
}

JudgmentWriteQueue::~JudgmentWriteQueue()
{
    shutdown();
}

void JudgmentWriteQueue::shutdown()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_items.clear();
        m_dueById.clear();
    }
    m_wake.notify_all();
    if (m_worker.joinable()) {
        m_worker.join();
    }
}

JudgmentWriteQueue& JudgmentWriteQueue::shared()
{
    static JudgmentWriteQueue* const queue = [] {
        auto* created = new JudgmentWriteQueue;
        std::atexit([] { JudgmentWriteQueue::shared().shutdown(); });
        return created;
    }();
    return *queue;
}

quint64 JudgmentWriteQueue::schedule(SteadyClock::time_point due, std::function<void()> work)
{
    quint64 id = 0;
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping) {
            return 0;
        }
        id = m_nextId++;
        m_items.emplace(Key{due, id}, std::move(work));
        m_dueById.emplace(id, due);
    }
    m_wake.notify_all();
    return id;
}

bool JudgmentWriteQueue::cancel(quint64 id)
{
    std::lock_guard lock(m_mutex);
    const auto found = m_dueById.find(id);
    if (found == m_dueById.end()) {
        return false;
    }
    m_items.erase(Key{found->second, id});
    m_dueById.erase(found);
    return true;
}

bool JudgmentWriteQueue::runNow(quint64 id)
{
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_dueById.find(id);
        if (found == m_dueById.end()) {
            return false;
        }
        auto node = m_items.extract(Key{found->second, id});
        const auto now = SteadyClock::now();
        if (now < found->second) {
            found->second = now;
            node.key() = Key{now, id};
        }
        m_items.insert(std::move(node));
    }
    m_wake.notify_all();
    return true;
}

void JudgmentWriteQueue::waitForDue()
{
    // A barrier due now runs after everything due earlier, and after the item running at the moment.
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    if (schedule(SteadyClock::now(), [done] { done->set_value(); }) == 0) {
        return;
    }
    finished.wait();
}

void JudgmentWriteQueue::run()
{
    pthread_setname_np(pthread_self(), "judgments");
    // Background work: a lower priority for this thread only (Linux applies nice values per thread).
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 10);

    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        if (m_items.empty()) {
            m_wake.wait(lock);
            continue;
        }
        const auto first = m_items.begin();
        // A copy: the wait releases the lock, and cancel() may erase the item (and its key) meanwhile.
        const SteadyClock::time_point due = first->first.first;
        if (SteadyClock::now() < due) {
            m_wake.wait_until(lock, due);
            continue;
        }
        std::function<void()> work = std::move(first->second);
        m_dueById.erase(first->first.second);
        m_items.erase(first);
        lock.unlock();
        work();
        // Whatever the work captured is released before the lock is taken again.
        work = nullptr;
        lock.lock();
    }
}

} // namespace wexora
