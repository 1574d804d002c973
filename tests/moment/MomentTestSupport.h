#pragma once

// Doubles for the moment session's tests: an event log that keeps what it is told, and (from the shared
// support) a moment service whose answers the test releases one by one.

#include "backend/MomentGenerating.h"
#include "base/EventLog.h"
#include "moment/MomentSession.h"
#include "support/HeldMomentService.h"

#include <QtCore/QCoreApplication>

#include <memory>
#include <mutex>
#include <ostream>
#include <utility>

namespace wexora {

inline void PrintTo(const MomentLoadState& state, std::ostream* out)
{
    static const char* const kinds[] = {"idle", "loading", "ready", "failed"};
    *out << kinds[static_cast<int>(state.kind)];
    if (state.isFailed())
        *out << "(" << state.message.toStdString() << ")";
}

} // namespace wexora

namespace wexora::testing {

struct RecordedEvent {
    QString category;
    QString name;
    LogFields fields;
};

class RecordingLog final : public EventLog {
public:
    void log(const QString& category, const QString& name, LogDetails details = {}) override
    {
        std::lock_guard lock(m_mutex);
        events.append({category, name, details.fields});
    }
    QList<RecordedEvent> named(const QString& name) const
    {
        QList<RecordedEvent> found;
        for (const auto& event : events) {
            if (event.name == name)
                found.append(event);
        }
        return found;
    }
    QList<RecordedEvent> events;

private:
    std::mutex m_mutex;
};

inline MomentResult<MomentDraft> draft(const QString& text, std::optional<QString> alternative = std::nullopt)
{
    return MomentDraft{text, std::move(alternative)};
}

} // namespace wexora::testing
