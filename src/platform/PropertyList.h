#pragma once

#include <QJsonValue>
#include <QVariant>
#include <QVariantMap>
#include <optional>

namespace wexora {

// Property-list values as QVariant: bool, qint64 (any integer type is taken as one), double, QString,
// QByteArray (data), QStringList / QVariantList (arrays), QVariantMap (dictionaries with string keys).
namespace plist {

bool isPropertyListValue(const QVariant& value);

// A lossless JSON form that keeps every value's type (an integer stays an integer, data stays data).
QJsonValue toJson(const QVariant& value);
// None when the JSON is not a value written by toJson.
std::optional<QVariant> fromJson(const QJsonValue& json);

// Equality by type and content (1 and 1.0 differ; data and string differ).
bool equal(const QVariant& a, const QVariant& b);

}  // namespace plist
}  // namespace wexora
