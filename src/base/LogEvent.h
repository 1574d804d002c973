#pragma once

#include "base/LogLevel.h"

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QJsonObject>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QUuid>

#include <optional>

namespace wexora {

// Further facts of an event: lengths, counts, triggers, states. Never the text of a message.
using LogFields = QMap<QString, QString>;

// One entry of the event log.
struct LogEvent {
    QUuid id;
    QDateTime ts;
    LogLevel level = LogLevel::info;
    QString category;
    QString name;
    std::optional<QString> platform; // a ChatSource's string value
    std::optional<qint32> pid;
    std::optional<double> durationMs;
    LogFields fields;

    bool operator==(const LogEvent&) const = default;

    // One compact JSON object with the keys in ascending order (inside "fields" too), "/" unescaped,
    // "ts" as ISO 8601 UTC with whole seconds and "Z". None when the event cannot be written as JSON
    // (a duration that is not a finite number).
    std::optional<QByteArray> toJsonLine() const;
    // Strict: every key but "platform", "pid" and "durationMs" is required and must have its type.
    static std::optional<LogEvent> fromJson(const QJsonObject& object);
    // Convenience over one line of the log file.
    static std::optional<LogEvent> fromJsonLine(const QByteArray& line);

    // The one-line text of the unified log: "HH:mm:ss.SSS [LEVEL] category.name" in the machine's time
    // zone, then platform=…, pid=…, the duration as "%.1fms" and key=value for every field in code-point
    // order of the keys. Nothing is quoted or escaped.
    QString line() const;
};

} // namespace wexora
