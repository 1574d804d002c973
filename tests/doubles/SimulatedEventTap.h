#pragma once

#include "platform/EventTap.h"
#include "platform/TapDecisionThread.h"

#include <QtCore/QList>

namespace wexora {

// An event tap for tests: the test presses keys, which wait on a real decision thread with the
// tap's time-out rule, and reads which keys reached the client. Start and stop from one thread.
// By default the time-out is generous: a busy machine may run a decision past the real tap's second, and only
// tests about the time-out itself (which set a short one) may see a key pass for it.
class SimulatedEventTap final : public EventTap {
public:
    static constexpr std::chrono::milliseconds kGenerousTimeout{60'000};

    explicit SimulatedEventTap(std::chrono::milliseconds timeout = kGenerousTimeout);

    // A key press aimed at `pid`: true when it reached the client (passed, or its decision was too late).
    bool press(Qt::Key key, Qt::KeyboardModifiers modifiers, qint64 pid);
    // The same, with another key typed `sinceTyping` before it.
    bool pressAfterTyping(Qt::Key key, qint64 pid, std::chrono::milliseconds sinceTyping);
    // A left-button press at a screen point in `pid`'s window: true when it reached the client.
    bool click(QPointF location, qint64 pid);
    // Keys that reached the client, in order.
    QList<KeyEvent> delivered() const;
    bool isRunning() const;

    bool start(Callback callback) override;
    void stop() override;
    void watch(std::optional<qint64> pid) override;

private:
    bool deliver(const KeyEvent& event, bool held);

    const std::chrono::milliseconds m_timeout;
    std::unique_ptr<TapDecisionThread> m_decisions;
    mutable std::mutex m_mutex;
    std::optional<qint64> m_watched;
    QList<KeyEvent> m_delivered;
};

} // namespace wexora
