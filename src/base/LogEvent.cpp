#include "base/LogEvent.h"

#include "base/IsoDates.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonValue>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace wexora {

namespace {

// JSON string as the encoder writes it: quotes, backslashes and control characters escaped, "/" and
// everything else as UTF-8.
void appendJsonString(QByteArray& out, const QByteArray& utf8)
{
    out.append('"');
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\t':
            out.append("\\t");
            break;
        case '\b':
            out.append("\\b");
            break;
        case '\f':
            out.append("\\f");
            break;
        default:
            if (c < 0x20) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                out.append(buffer);
            } else {
                out.append(ch);
            }
        }
    }
    out.append('"');
}

void appendJsonString(QByteArray& out, const QString& text)
{
    appendJsonString(out, text.toUtf8());
}

// Fields in ascending code-point order of their keys; UTF-8 byte order is code-point order.
std::vector<std::pair<QByteArray, QByteArray>> sortedFields(const LogFields& fields)
{
    std::vector<std::pair<QByteArray, QByteArray>> sorted;
    sorted.reserve(static_cast<size_t>(fields.size()));
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        sorted.emplace_back(it.key().toUtf8(), it.value().toUtf8());
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return sorted;
}

} // namespace

std::optional<QByteArray> LogEvent::toJsonLine() const
{
    if (durationMs && !std::isfinite(*durationMs))
        return std::nullopt;
    if (!ts.isValid())
        return std::nullopt;

    QByteArray out;
    out.reserve(256);
    out.append("{\"category\":");
    appendJsonString(out, category);
    if (durationMs) {
        // Shortest text that reads back as the same double.
        char buffer[64];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, *durationMs);
        out.append(",\"durationMs\":");
        out.append(buffer, result.ptr - buffer);
    }
    out.append(",\"fields\":{");
    bool first = true;
    for (const auto& [key, value] : sortedFields(fields)) {
        if (!first)
            out.append(',');
        first = false;
        appendJsonString(out, key);
        out.append(':');
        appendJsonString(out, value);
    }
    out.append("},\"id\":");
    appendJsonString(out, id.toString(QUuid::WithoutBraces).toUpper());
    out.append(",\"level\":");
    appendJsonString(out, toString(level));
    out.append(",\"name\":");
    appendJsonString(out, name);
    if (pid) {
        out.append(",\"pid\":");
        out.append(QByteArray::number(*pid));
    }
    if (platform) {
        out.append(",\"platform\":");
        appendJsonString(out, *platform);
    }
    out.append(",\"ts\":");
    appendJsonString(out, internetDateTimeText(ts));
    out.append('}');
    return out;
}

std::optional<LogEvent> LogEvent::fromJson(const QJsonObject& object)
{
    LogEvent event;

    const QJsonValue idValue = object.value(QStringLiteral("id"));
    if (!idValue.isString() || idValue.toString().size() != 36)
        return std::nullopt;
    event.id = QUuid::fromString(idValue.toString());
    if (event.id.isNull() && idValue.toString() != QStringLiteral("00000000-0000-0000-0000-000000000000"))
        return std::nullopt;

    const QJsonValue tsValue = object.value(QStringLiteral("ts"));
    if (!tsValue.isString())
        return std::nullopt;
    const auto ts = internetDateTimeFromText(tsValue.toString());
    if (!ts)
        return std::nullopt;
    event.ts = *ts;

    const QJsonValue levelValue = object.value(QStringLiteral("level"));
    if (!levelValue.isString())
        return std::nullopt;
    const auto level = fromString<LogLevel>(levelValue.toString());
    if (!level)
        return std::nullopt;
    event.level = *level;

    const QJsonValue categoryValue = object.value(QStringLiteral("category"));
    const QJsonValue nameValue = object.value(QStringLiteral("name"));
    if (!categoryValue.isString() || !nameValue.isString())
        return std::nullopt;
    event.category = categoryValue.toString();
    event.name = nameValue.toString();

    const QJsonValue platformValue = object.value(QStringLiteral("platform"));
    if (platformValue.isString())
        event.platform = platformValue.toString();
    else if (!platformValue.isUndefined() && !platformValue.isNull())
        return std::nullopt;

    const QJsonValue pidValue = object.value(QStringLiteral("pid"));
    if (pidValue.isDouble()) {
        const double pid = pidValue.toDouble();
        if (pid != std::trunc(pid) || pid < std::numeric_limits<qint32>::min() ||
            pid > std::numeric_limits<qint32>::max())
            return std::nullopt;
        event.pid = static_cast<qint32>(pid);
    } else if (!pidValue.isUndefined() && !pidValue.isNull()) {
        return std::nullopt;
    }

    const QJsonValue durationValue = object.value(QStringLiteral("durationMs"));
    if (durationValue.isDouble())
        event.durationMs = durationValue.toDouble();
    else if (!durationValue.isUndefined() && !durationValue.isNull())
        return std::nullopt;

    const QJsonValue fieldsValue = object.value(QStringLiteral("fields"));
    if (!fieldsValue.isObject())
        return std::nullopt;
    const QJsonObject fields = fieldsValue.toObject();
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        if (!it.value().isString())
            return std::nullopt;
        event.fields.insert(it.key(), it.value().toString());
    }
    return event;
}

std::optional<LogEvent> LogEvent::fromJsonLine(const QByteArray& line)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return fromJson(document.object());
}

QString LogEvent::line() const
{
    // Built by hand: the head is fixed-width digits in the machine's time zone whatever the locale.
    const QDateTime local = ts.toLocalTime();
    const QTime time = local.time();
    QString text = QString::asprintf("%02d:%02d:%02d.%03d", time.hour(), time.minute(), time.second(), time.msec());
    text += QStringLiteral(" [") + upperName(level) + QStringLiteral("] ") + category + QLatin1Char('.') + name;
    if (platform)
        text += QStringLiteral(" platform=") + *platform;
    if (pid)
        text += QStringLiteral(" pid=") + QString::number(*pid);
    if (durationMs)
        text += QLatin1Char(' ') + QString::asprintf("%.1fms", *durationMs);
    for (const auto& [key, value] : sortedFields(fields))
        text += QLatin1Char(' ') + QString::fromUtf8(key) + QLatin1Char('=') + QString::fromUtf8(value);
    return text;
}

} // namespace wexora
