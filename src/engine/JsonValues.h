#pragma once

// Strict reading of JSON values shared by the stored and received forms: QJson keeps every number as a
// double and turns a missing key into an undefined value, so decoders check kinds themselves.

#include <QtCore/QJsonArray>
#include <QtCore/QJsonValue>
#include <QtCore/QStringList>

#include <optional>

namespace wexora::json {

// A missing key or an explicit null: both mean "absent", as an optional field is decoded.
inline bool isAbsent(const QJsonValue& value)
{
    return value.isUndefined() || value.isNull();
}

// An array whose every element is a string; none for anything else.
inline std::optional<QStringList> stringList(const QJsonValue& value)
{
    if (!value.isArray())
        return std::nullopt;
    const QJsonArray array = value.toArray();
    QStringList list;
    list.reserve(array.size());
    for (const QJsonValue& item : array) {
        if (!item.isString())
            return std::nullopt;
        list.append(item.toString());
    }
    return list;
}

} // namespace wexora::json
