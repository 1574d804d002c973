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

bool TapDecisionThread::Job::give(bool swallowIt)
{
    std::lock_guard lock(mutex);
    if (abandoned)
        return false;
    if (!swallow)
        swallow = swallowIt;
    return *swallow == swallowIt; // a second answer cannot change the first
}

std::optional<bool> TapDecisionThread::decide(const EventTap::KeyEvent& event)
{
    auto job = std::make_shared<Job>();
    job->event = event;
    // Held weakly: an answer kept past the job's end finds the key long gone.
    job->event.answer = [weak = std::weak_ptr<Job>(job)](bool swallow) {
        const auto held = weak.lock();
        return held && held->give(swallow);
    };
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(job);
    }
    m_changed.notify_all();
    std::unique_lock lock(job->mutex);
    if (job->answered.wait_for(lock, m_timeout, [&] { return job->finished; }) || job->swallow)
        return job->swallow.value_or(false);
    job->abandoned = true;
    return std::nullopt;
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
        job->give(swallow); // dropped when the callback answered already or the key went on meanwhile
        {
            std::lock_guard done(job->mutex);
            job->finished = true;
        }
        job->answered.notify_all();
        lock.lock();
    }
}

} // namespace wexora
