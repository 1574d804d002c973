#pragma once

#include "base/LogEvent.h"
#include "stores/EventLogger.h"

#include <QtCore/QFile>
#include <QtCore/QList>

#include <optional>

namespace wexora {

// The events an EventLogger has written so far, in order, read back from its file (lines that do not
// decode are passed over).
inline QList<LogEvent> loggedEvents(EventLogger& log)
{
    log.flush();
    QList<LogEvent> result;
    QFile file(log.filePath());
    if (!file.open(QIODevice::ReadOnly))
        return result;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (auto event = LogEvent::fromJsonLine(line))
            result.append(*event);
    }
    return result;
}

// The last logged event of that name, if any.
inline std::optional<LogEvent> lastLoggedEvent(EventLogger& log, const QString& name)
{
    const QList<LogEvent> all = loggedEvents(log);
    for (auto it = all.crbegin(); it != all.crend(); ++it) {
        if (it->name == name)
            return *it;
    }
    return std::nullopt;
}

} // namespace wexora
