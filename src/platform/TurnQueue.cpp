#include "platform/TurnQueue.h"

#include "platform/DeadlineWait.h"

#include <QtCore/QtGlobal>

#include <algorithm>

namespace wexora {

TurnQueue::TurnQueue() = default;

// Waiters still parked here can never be resumed; their owners keep the queue alive while they wait.
TurnQueue::~TurnQueue() = default;

bool TurnQueue::tryAcquire()
{
    if (m_held || !m_waiters.empty()) {
        return false;
    }
    m_held = true;
    return true;
}

QCoro::Task<bool> TurnQueue::acquire(QDeadlineTimer deadline)
{
    if (tryAcquire()) {
        co_return true;
    }
    auto wait = std::make_shared<DeadlineWait>(deadline);
    m_waiters.push_back(wait);
    // A named awaiter: g++ 12 mishandles temporaries that live across a suspension.
    auto awaiter = wait->wait();
    const bool granted = co_await awaiter;
    if (!granted) {
        // Out of time: leave the line (release() skips a waiter whose deadline passed before it was reached).
        std::erase(m_waiters, wait);
    }
    co_return granted;
}

void TurnQueue::release()
{
    if (!m_held) {
        // A release without a turn: keep the state sound rather than hand out a second turn.
        qWarning("TurnQueue::release called with no holder");
        return;
    }
    while (!m_waiters.empty()) {
        const std::shared_ptr<DeadlineWait> next = std::move(m_waiters.front());
        m_waiters.pop_front();
        if (next->wake()) {
            return; // the turn passes straight to it
        }
    }
    m_held = false;
}

} // namespace wexora
