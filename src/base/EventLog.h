#pragma once

#include "base/ChatSource.h"
#include "base/LogEvent.h"
#include "base/LogLevel.h"

#include <QtCore/QString>

#include <optional>

namespace wexora {

// What an event carries besides its category and name. Written with designated initialisers:
//   log.log(QStringLiteral("native"), QStringLiteral("probe"), {.level = LogLevel::warn, .platform = ChatSource::wecom});
// Every member has a default member initialiser so that naming only some of them does not warn.
struct LogDetails {
    LogLevel level = LogLevel::info;
    std::optional<ChatSource> platform{};
    std::optional<qint32> pid{};
    std::optional<double> durationMs{};
    LogFields fields{};
    // The body of a message the event is about. Its text is written nowhere: only "bodyLen" (user-perceived
    // characters) and "bodyFp" (its message fingerprint) are added to the fields, replacing any given ones.
    std::optional<QString> body{};
};

// A yes/no field's value as the log writes it.
inline QString logFlag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Where diagnostic events go. Code that only records events depends on this, not on the file writer
// (stores/EventLogger), so the lower floors can log. log() may be called from any thread, never blocks on
// disk and never fails.
class EventLog {
public:
    virtual ~EventLog() = default;
    virtual void log(const QString& category, const QString& name, LogDetails details = {}) = 0;
};

} // namespace wexora
