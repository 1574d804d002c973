#include "backend/ModelReplyParser.h"

#include "engine/JsonValues.h"

#include "base/TextUnits.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QJsonParseError>
#include <QtCore/QJsonValue>

using namespace Qt::StringLiterals;

namespace wexora::LLMResponseParser {

namespace {

struct WrongShape {};

template <typename T>
using Decoded = std::expected<T, WrongShape>;

// A listed key that is missing or null is absent; any other type than the expected one is a wrong shape.
Decoded<std::optional<QString>> optionalString(const QJsonObject& object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    if (json::isAbsent(value))
        return std::nullopt;
    if (!value.isString())
        return std::unexpected(WrongShape{});
    return value.toString();
}

Decoded<QString> requiredString(const QJsonObject& object, QLatin1StringView key)
{
    auto text = optionalString(object, key);
    if (!text || !*text)
        return std::unexpected(WrongShape{});
    return **text;
}

// Absent gives an empty list; every element must be a string.
Decoded<QStringList> stringArray(const QJsonObject& object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    if (json::isAbsent(value))
        return QStringList{};
    if (!value.isArray())
        return std::unexpected(WrongShape{});
    const QJsonArray array = value.toArray();
    QStringList strings;
    strings.reserve(array.size());
    for (const QJsonValue element : array) {
        if (!element.isString())
            return std::unexpected(WrongShape{});
        strings.append(element.toString());
    }
    return strings;
}

std::optional<QJsonObject> cutObject(const QString& content)
{
    const auto bytes = extractJSON(content);
    if (!bytes)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

QList<ToneTag> toneTags(const QStringList& names)
{
    QList<ToneTag> tags;
    for (const QString& name : names) {
        if (const auto tag = fromString<ToneTag>(name))
            tags.append(*tag);
    }
    return tags;
}

std::optional<QString> nonEmptyTrimmed(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    QString trimmed = text::trimmedWhitespaceAndNewlines(*text);
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

struct RawVerdict {
    bool thorny = false;
    QStringList tags;
    QStringList fragments;
    std::optional<QString> light;
    std::optional<QString> mid;
    QStringList points;
};

Decoded<RawVerdict> decodeVerdict(const QJsonObject& object)
{
    RawVerdict raw;
    const QJsonValue thorny = object.value("thorny"_L1);
    if (!thorny.isBool())
        return std::unexpected(WrongShape{});
    raw.thorny = thorny.toBool();
    auto tags = stringArray(object, "tags"_L1);
    auto fragments = stringArray(object, "fragments"_L1);
    auto light = optionalString(object, "light"_L1);
    auto mid = optionalString(object, "mid"_L1);
    auto points = stringArray(object, "points"_L1);
    if (!tags || !fragments || !light || !mid || !points)
        return std::unexpected(WrongShape{});
    raw.tags = std::move(*tags);
    raw.fragments = std::move(*fragments);
    raw.light = std::move(*light);
    raw.mid = std::move(*mid);
    raw.points = std::move(*points);
    return raw;
}

enum class VerdictFailure { noJSON, wrongShape, noRewrite };

std::expected<LLMVerdict, VerdictFailure> readVerdict(const QString& content)
{
    const auto bytes = extractJSON(content);
    if (!bytes)
        return std::unexpected(VerdictFailure::noJSON);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::unexpected(VerdictFailure::wrongShape);
    auto raw = decodeVerdict(document.object());
    if (!raw)
        return std::unexpected(VerdictFailure::wrongShape);

    LLMVerdict verdict;
    verdict.thorny = raw->thorny;
    verdict.tags = toneTags(raw->tags);
    verdict.fragments = std::move(raw->fragments);
    verdict.light = nonEmptyTrimmed(raw->light);
    verdict.mid = nonEmptyTrimmed(raw->mid);
    for (const QString& point : std::as_const(raw->points)) {
        QString trimmed = text::trimmedWhitespaceAndNewlines(point);
        if (!trimmed.isEmpty())
            verdict.points.append(std::move(trimmed));
    }
    if (verdict.thorny && !verdict.light && !verdict.mid)
        return std::unexpected(VerdictFailure::noRewrite);
    return verdict;
}

} // namespace

std::optional<QByteArray> extractJSON(const QString& content)
{
    const qsizetype open = content.indexOf(u'{');
    const qsizetype close = content.lastIndexOf(u'}');
    if (open < 0 || close < 0 || close < open)
        return std::nullopt;
    return content.sliced(open, close - open + 1).toUtf8();
}

std::expected<LLMVerdict, RewriteServiceError> parseVerdict(const QString& content)
{
    auto verdict = readVerdict(content);
    if (!verdict)
        return std::unexpected(RewriteServiceError::badResponse);
    return std::move(*verdict);
}

QString unusableReason(const QString& content)
{
    const auto verdict = readVerdict(content);
    if (!verdict && verdict.error() == VerdictFailure::noJSON)
        return u"noJSON"_s;
    if (!verdict && verdict.error() == VerdictFailure::wrongShape)
        return u"wrongShape"_s;
    return u"noRewrite"_s;
}

std::optional<QString> parseRant(const QString& content)
{
    const auto object = cutObject(content);
    if (!object)
        return std::nullopt;
    const auto text = requiredString(*object, "text"_L1);
    if (!text)
        return std::nullopt;
    return nonEmptyTrimmed(*text);
}

std::optional<OutgoingCheck> parseOutgoingCheck(const QString& content)
{
    const auto object = cutObject(content);
    if (!object)
        return std::nullopt;
    const auto severityName = requiredString(*object, "severity"_L1);
    const auto tags = stringArray(*object, "tags"_L1);
    const auto fragments = stringArray(*object, "fragments"_L1);
    const auto suggestion = optionalString(*object, "suggestion"_L1);
    if (!severityName || !tags || !fragments || !suggestion)
        return std::nullopt;
    const auto severity = fromString<OutgoingSeverity>(*severityName);
    if (!severity)
        return std::nullopt;

    OutgoingCheck check;
    check.severity = *severity;
    if (*severity == OutgoingSeverity::heavy) {
        check.suggestion = nonEmptyTrimmed(*suggestion);
        if (!check.suggestion)
            return std::nullopt;
    }
    check.tags = toneTags(*tags);
    check.fragments = *fragments;
    return check;
}

std::optional<CounterReply> parseCounter(const QString& content)
{
    const auto object = cutObject(content);
    if (!object)
        return std::nullopt;
    const auto text = requiredString(*object, "text"_L1);
    const auto stance = optionalString(*object, "stance"_L1);
    if (!text || !stance)
        return std::nullopt;
    auto trimmed = nonEmptyTrimmed(*text);
    if (!trimmed)
        return std::nullopt;
    return CounterReply{.text = std::move(*trimmed), .stance = *stance};
}

} // namespace wexora::LLMResponseParser
