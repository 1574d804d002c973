#pragma once

#include <QJsonValue>
#include <QVariant>
#include <QVariantMap>
#include <optional>

namespace wexora {

// Property-list values as QVariant: bool, qint64 (any integer type is taken as one), double, QString,
// QByteArray (data), QStringList / QVariantList (arrays), QVariantMap (dictionaries with string keys).
//
// The canonical form (what normalized() and fromJson() give back): bool, qint64, double, QString,
// QByteArray, QVariantList and QVariantMap. A QStringList is an array and comes back as a QVariantList
// of strings (toStringList() still works). A float is widened to double. Unsigned values above
// INT64_MAX are not property-list values.
//
// The JSON form keeps every type: each value is an object with exactly one key naming its type:
//   {"bool":true}                  JSON true/false
//   {"int":"-42"}                  decimal text, so every 64-bit value survives
//   {"real":"0.1"}                 shortest text that reads back as the same double ("nan", "inf",
//                                  "-inf" and "-0" included), so no value is rounded or refused
//   {"string":"…"}
//   {"data":"<base64>"}            standard alphabet, padded
//   {"array":[<value>, …]}
//   {"dict":{"key":<value>, …}}
// Decoding is strict: anything else (extra keys, a wrong JSON type, bad digits or base64) is none.
namespace plist {

bool isPropertyListValue(const QVariant& value);

// The value in canonical form; none when it is not a property-list value.
std::optional<QVariant> normalized(const QVariant& value);

// A lossless JSON form that keeps every value's type (an integer stays an integer, data stays data).
// Undefined (returns an undefined QJsonValue) for a value that is not a property-list value.
QJsonValue toJson(const QVariant& value);
// None when the JSON is not a value written by toJson.
std::optional<QVariant> fromJson(const QJsonValue& json);

// Equality by type and content (1 and 1.0 differ; data and string differ). A QStringList equals a
// QVariantList of the same strings; integers compare by value whatever their C++ type; NaN equals NaN.
bool equal(const QVariant& a, const QVariant& b);

} // namespace plist
} // namespace wexora
