#include "platform/DeadlineWait.h"

#include <QtCore/QMetaObject>

#include <algorithm>
#include <chrono>

namespace wexora {

DeadlineWait::DeadlineWait(QDeadlineTimer deadline, QObject* parent) : QObject(parent)
{
    if (deadline.isForever()) {
        return;
    }
    if (deadline.hasExpired()) {
        m_state = State::expired;
        return;
    }
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { settle(State::expired); });
    m_timer.start(std::chrono::milliseconds(std::max<qint64>(0, deadline.remainingTime())));
}

bool DeadlineWait::wake()
{
    return settle(State::woken);
}

bool DeadlineWait::settle(State state)
{
    // The first of the wake-up and the deadline decides; the other comes too late.
    if (m_state != State::waiting) {
        return false;
    }
    m_state = state;
    m_timer.stop();
    if (m_waiter) {
        QMetaObject::invokeMethod(
            this, [waiter = m_waiter] { waiter.resume(); }, Qt::QueuedConnection);
    }
    return true;
}

bool DeadlineWait::Awaiter::await_ready() const noexcept
{
    return m_wait.m_state != State::waiting;
}

void DeadlineWait::Awaiter::await_suspend(std::coroutine_handle<> waiter) noexcept
{
    m_wait.m_waiter = waiter;
}

bool DeadlineWait::Awaiter::await_resume() const noexcept
{
    return m_wait.m_state == State::woken;
}

} // namespace wexora
