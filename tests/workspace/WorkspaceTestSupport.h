#pragma once

// Doubles for the workspace's tests: an event log that keeps what it is told, and (from the shared support)
// a moment service whose answers the test releases one at a time.

#include "backend/MomentGenerating.h"
#include "base/EventLog.h"
#include "support/HeldMomentService.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QList>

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

} // namespace wexora::testing
