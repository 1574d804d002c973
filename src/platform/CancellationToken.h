#pragma once

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

namespace wexora {

// Cooperative cancellation for coroutine work (QCoro 0.8 has none). The owner of an operation keeps
// the token and cancels it when the operation is abandoned; the operation looks at it before each
// step that acts, and its waits end early, so it stops at its next step. Copies share one state.
// Cancel on the thread the operation runs on; isCancelled() may be asked from any thread. A
// cancellation cannot be undone.
class CancellationToken {
public:
    CancellationToken();

    void cancel() const;
    bool isCancelled() const;

    // Runs `callback` once when the token is cancelled (at once when it already is); answers an id
    // for removeCallback. The callback runs on the cancelling thread.
    quint64 onCancel(std::function<void()> callback) const;
    void removeCallback(quint64 id) const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

// Waits on the calling thread's event loop. Answers true when the full time passed and false when
// the token was cancelled first (or already was).
QCoro::Task<bool> cancellableSleep(std::chrono::milliseconds duration, CancellationToken token);

} // namespace wexora
