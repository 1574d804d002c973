#pragma once

// Doubles for the workspace's tests: an event log that keeps what it is told, and a moment service whose
// answers the test releases one at a time, so answers can arrive after any user action.

#include "backend/MomentGenerating.h"
#include "base/EventLog.h"

#include <QCoro/QCoroSignal>
#include <QtCore/QCoreApplication>
#include <QtCore/QList>
#include <QtCore/QTimer>

#include <memory>
#include <mutex>
#include <optional>

namespace wexora::testing {

class KeptLog final : public EventLog {
public:
    struct Event {
        QString category;
        QString name;
        LogDetails details;
    };
    void log(const QString& category, const QString& name, LogDetails details = {}) override
    {
        std::lock_guard lock(m_mutex);
        events.append({category, name, std::move(details)});
    }
    QList<Event> named(const QString& name) const
    {
        QList<Event> found;
        for (const Event& event : events) {
            if (event.name == name)
                found.append(event);
        }
        return found;
    }
    QList<Event> events;

private:
    std::mutex m_mutex;
};

// Lets the event loop run a few turns, so queued work and released answers finish.
inline void settle()
{
    for (int turn = 0; turn < 6; ++turn)
        QCoreApplication::processEvents();
}

class HeldMomentService final : public MomentGenerating {
public:
    struct Call {
        MomentRequest request;
        std::unique_ptr<QTimer> gate = std::make_unique<QTimer>();
        std::optional<MomentResult<MomentDraft>> result;
    };

    QCoro::Task<MomentResult<MomentDraft>> generate(MomentRequest request) override
    {
        auto call = std::make_shared<Call>();
        call->request = std::move(request);
        call->gate->setSingleShot(true);
        calls.append(call);
        co_await qCoro(call->gate.get(), &QTimer::timeout);
        co_return call->result.value_or(std::unexpected(MomentServiceError::unavailable));
    }

    QCoro::Task<MomentResult<SeeView>> see(QString) override
    {
        co_return std::unexpected(MomentServiceError::unavailable);
    }

    void answer(qsizetype index, MomentResult<MomentDraft> result)
    {
        calls[index]->result = std::move(result);
        calls[index]->gate->start(0);
        settle();
    }

    QList<std::shared_ptr<Call>> calls;
};

} // namespace wexora::testing
