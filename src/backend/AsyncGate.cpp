#include "backend/AsyncGate.h"

#include <QtCore/QDebug>
#include <QtCore/QMetaObject>

namespace wexora {

AsyncGate::AsyncGate(QObject* parent) : QObject(parent) {}

// Waiters still parked here can never be resumed; their owners keep the gate alive while they wait.
AsyncGate::~AsyncGate() = default;

bool AsyncGate::EnterOperation::await_ready() noexcept
{
    if (m_gate.m_running < kLimit) {
        ++m_gate.m_running;
        return true;
    }
    return false;
}

void AsyncGate::EnterOperation::await_suspend(std::coroutine_handle<> caller)
{
    m_gate.m_waiters.push_back(caller);
}

void AsyncGate::leave()
{
    if (!m_waiters.empty()) {
        const std::coroutine_handle<> next = m_waiters.front();
        m_waiters.pop_front();
        // Queued calls run in posting order, so hand-overs keep first-in, first-out.
        QMetaObject::invokeMethod(
            this, [next] { next.resume(); }, Qt::QueuedConnection);
        return;
    }
    if (m_running == 0) {
        // A leave without an enter: keep the count sound rather than going negative.
        qWarning("AsyncGate::leave called with no holder");
        return;
    }
    --m_running;
}

} // namespace wexora
