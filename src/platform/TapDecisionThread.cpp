#include "platform/TapDecisionThread.h"

#include <pthread.h>

namespace wexora {

TapDecisionThread::TapDecisionThread(const QString& name, std::chrono::milliseconds timeout,
                                     EventTap::Callback callback)
    : m_timeout(timeout), m_callback(std::move(callback)), m_thread([this] { run(); })
{
    // Thread names are limited to 15 bytes on Linux.
    pthread_setname_np(m_thread.native_handle(), name.left(15).toUtf8().constData());
}

TapDecisionThread::~TapDecisionThread()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

std::optional<bool> TapDecisionThread::decide(const EventTap::KeyEvent& event)
{
    auto job = std::make_shared<Job>();
    job->event = event;
    std::unique_lock lock(m_mutex);
    m_jobs.push_back(job);
    m_changed.notify_all();
    if (!m_changed.wait_for(lock, m_timeout, [&] { return job->done; })) {
        return std::nullopt;
    }
    return job->swallow;
}

void TapDecisionThread::run()
{
    std::unique_lock lock(m_mutex);
    while (true) {
        m_changed.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
        if (m_jobs.empty()) {
            return; // stopping, nothing left
        }
        const auto job = m_jobs.front();
        m_jobs.pop_front();
        lock.unlock();
        const bool swallow = m_callback ? m_callback(job->event) : false;
        lock.lock();
        job->swallow = swallow;
        job->done = true;
        m_changed.notify_all();
    }
}

} // namespace wexora
