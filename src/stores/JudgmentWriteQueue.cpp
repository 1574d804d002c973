#include "stores/JudgmentWriteQueue.h"

#include <cstdlib>
#include <future>

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace wexora {

JudgmentWriteQueue::JudgmentWriteQueue() {
    worker_ = std::thread([this] { run(); });
}

JudgmentWriteQueue::~JudgmentWriteQueue() {
    shutdown();
}

void JudgmentWriteQueue::shutdown() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        items_.clear();
        dueById_.clear();
    }
    wake_.notify_all();
    if (worker_.joinable()) {
        worker_.join();
    }
}

JudgmentWriteQueue& JudgmentWriteQueue::shared() {
    static JudgmentWriteQueue* const queue = [] {
        auto* created = new JudgmentWriteQueue;
        std::atexit([] { JudgmentWriteQueue::shared().shutdown(); });
        return created;
    }();
    return *queue;
}

quint64 JudgmentWriteQueue::schedule(SteadyClock::time_point due, std::function<void()> work) {
    quint64 id = 0;
    {
        std::lock_guard lock(mutex_);
        if (stopping_) {
            return 0;
        }
        id = nextId_++;
        items_.emplace(Key{due, id}, std::move(work));
        dueById_.emplace(id, due);
    }
    wake_.notify_all();
    return id;
}

bool JudgmentWriteQueue::cancel(quint64 id) {
    std::lock_guard lock(mutex_);
    const auto found = dueById_.find(id);
    if (found == dueById_.end()) {
        return false;
    }
    items_.erase(Key{found->second, id});
    dueById_.erase(found);
    return true;
}

bool JudgmentWriteQueue::runNow(quint64 id) {
    {
        std::lock_guard lock(mutex_);
        const auto found = dueById_.find(id);
        if (found == dueById_.end()) {
            return false;
        }
        auto node = items_.extract(Key{found->second, id});
        const auto now = SteadyClock::now();
        if (now < found->second) {
            found->second = now;
            node.key() = Key{now, id};
        }
        items_.insert(std::move(node));
    }
    wake_.notify_all();
    return true;
}

void JudgmentWriteQueue::waitForDue() {
    // A barrier due now runs after everything due earlier, and after the item running at the moment.
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    if (schedule(SteadyClock::now(), [done] { done->set_value(); }) == 0) {
        return;
    }
    finished.wait();
}

void JudgmentWriteQueue::run() {
    pthread_setname_np(pthread_self(), "judgments");
    // Background work: a lower priority for this thread only (Linux applies nice values per thread).
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 10);

    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (items_.empty()) {
            wake_.wait(lock);
            continue;
        }
        const auto first = items_.begin();
        if (SteadyClock::now() < first->first.first) {
            wake_.wait_until(lock, first->first.first);
            continue;
        }
        std::function<void()> work = std::move(first->second);
        dueById_.erase(first->first.second);
        items_.erase(first);
        lock.unlock();
        work();
        // Whatever the work captured is released before the lock is taken again.
        work = nullptr;
        lock.lock();
    }
}

}  // namespace wexora
