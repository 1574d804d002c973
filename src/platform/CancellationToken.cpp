#include "platform/CancellationToken.h"

#include <QCoro/QCoroTimer>
#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QTimer>

#include <atomic>
#include <mutex>

namespace wexora {

struct CancellationToken::State {
    std::atomic<bool> cancelled{false};
    std::mutex mutex;
    quint64 nextId = 1;
    QHash<quint64, std::function<void()>> callbacks;
};

CancellationToken::CancellationToken() : m_state(std::make_shared<State>()) {}

void CancellationToken::cancel() const
{
    QHash<quint64, std::function<void()>> callbacks;
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->cancelled.exchange(true)) {
            return;
        }
        callbacks.swap(m_state->callbacks);
    }
    for (const auto& callback : std::as_const(callbacks)) {
        callback();
    }
}

bool CancellationToken::isCancelled() const
{
    return m_state->cancelled.load();
}

quint64 CancellationToken::onCancel(std::function<void()> callback) const
{
    {
        std::lock_guard lock(m_state->mutex);
        if (!m_state->cancelled.load()) {
            const quint64 id = m_state->nextId++;
            m_state->callbacks.insert(id, std::move(callback));
            return id;
        }
    }
    callback();
    return 0;
}

void CancellationToken::removeCallback(quint64 id) const
{
    std::lock_guard lock(m_state->mutex);
    m_state->callbacks.remove(id);
}

QCoro::Task<bool> cancellableSleep(std::chrono::milliseconds duration, CancellationToken token)
{
    if (token.isCancelled()) {
        co_return false;
    }
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(std::max(duration, std::chrono::milliseconds(0)));
    QPointer<QTimer> guard(&timer);
    // Cancelling restarts the timer with no delay, on the timer's own thread, so the wait ends at once.
    const quint64 id = token.onCancel([guard] {
        if (guard) {
            QMetaObject::invokeMethod(
                guard.data(),
                [guard] {
                    if (guard) {
                        guard->start(0);
                    }
                },
                Qt::AutoConnection);
        }
    });
    if (timer.isActive()) {
        auto wait = qCoro(&timer).waitForTimeout();
        co_await wait;
    }
    token.removeCallback(id);
    co_return !token.isCancelled();
}

} // namespace wexora
