#include "chatapps/FeishuWebJson.h"

#include "engine/JsonValues.h"
#include "stores/JsonIntegers.h"

#include <QtCore/QJsonDocument>

namespace wexora::feishuweb {

bool FieldReader::fail()
{
    m_ok = false;
    return false;
}

QJsonValue FieldReader::required(const QString& key)
{
    const QJsonValue value = m_object.value(key);
    if (value.isUndefined())
        fail();
    return value;
}

QString FieldReader::string(const QString& key)
{
    const QJsonValue value = required(key);
    if (!value.isString())
        fail();
    return value.toString();
}

bool FieldReader::boolean(const QString& key)
{
    const QJsonValue value = required(key);
    if (!value.isBool())
        fail();
    return value.toBool();
}

qint64 FieldReader::integer(const QString& key)
{
    const auto number = jsonInteger(required(key));
    if (!number)
        fail();
    return number.value_or(0);
}

double FieldReader::real(const QString& key)
{
    const QJsonValue value = required(key);
    if (!value.isDouble())
        fail();
    return value.toDouble();
}

QJsonArray FieldReader::array(const QString& key)
{
    const QJsonValue value = required(key);
    if (!value.isArray())
        fail();
    return value.toArray();
}

std::optional<QString> FieldReader::optionalString(const QString& key)
{
    const QJsonValue value = m_object.value(key);
    if (json::isAbsent(value))
        return std::nullopt;
    if (!value.isString())
        fail();
    return value.toString();
}

std::optional<bool> FieldReader::optionalBoolean(const QString& key)
{
    const QJsonValue value = m_object.value(key);
    if (json::isAbsent(value))
        return std::nullopt;
    if (!value.isBool())
        fail();
    return value.toBool();
}

std::optional<qint64> FieldReader::optionalInteger(const QString& key)
{
    const QJsonValue value = m_object.value(key);
    if (json::isAbsent(value))
        return std::nullopt;
    const auto number = jsonInteger(value);
    if (!number)
        fail();
    return number;
}

std::optional<double> FieldReader::optionalReal(const QString& key)
{
    const QJsonValue value = m_object.value(key);
    if (json::isAbsent(value))
        return std::nullopt;
    if (!value.isDouble())
        fail();
    return value.toDouble();
}

std::optional<QJsonArray> FieldReader::optionalArray(const QString& key)
{
    const QJsonValue value = m_object.value(key);
    if (json::isAbsent(value))
        return std::nullopt;
    if (!value.isArray())
        fail();
    return value.toArray();
}

std::optional<QJsonObject> FieldReader::optionalObject(const QString& key)
{
    const QJsonValue value = m_object.value(key);
    if (json::isAbsent(value))
        return std::nullopt;
    if (!value.isObject())
        fail();
    return value.toObject();
}

std::optional<QJsonValue> parseJsonValue(const QByteArray& text)
{
    QJsonParseError error{};
    const QByteArray trimmed = text.trimmed();
    if (trimmed.startsWith('[') || trimmed.startsWith('{')) {
        const QJsonDocument document = QJsonDocument::fromJson(text, &error);
        if (error.error != QJsonParseError::NoError)
            return std::nullopt;
        return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
    }
    // QJsonDocument takes only arrays and objects at the top: wrap a scalar in an array of exactly one.
    const QJsonDocument document = QJsonDocument::fromJson('[' + text + ']', &error);
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1)
        return std::nullopt;
    return document.array().first();
}

} // namespace wexora::feishuweb
