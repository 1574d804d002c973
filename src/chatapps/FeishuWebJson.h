#pragma once

// Strict field readers for the JSON the transport script returns: a required key must be present with its
// type, an optional one may be missing or null, and any other type fails the whole record.

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>
#include <QtCore/QString>

#include <optional>

namespace wexora::feishuweb {

// Reading one field: `ok` turns false at the first field that does not fit and stays false.
class FieldReader {
public:
    explicit FieldReader(const QJsonObject& object) : m_object(object) {}

    bool ok() const { return m_ok; }

    QString string(const QString& key);
    bool boolean(const QString& key);
    qint64 integer(const QString& key);
    double real(const QString& key);
    QJsonArray array(const QString& key);

    std::optional<QString> optionalString(const QString& key);
    std::optional<bool> optionalBoolean(const QString& key);
    std::optional<qint64> optionalInteger(const QString& key);
    std::optional<double> optionalReal(const QString& key);
    std::optional<QJsonArray> optionalArray(const QString& key);
    // Present and not null: the object; missing or null: none; anything else fails.
    std::optional<QJsonObject> optionalObject(const QString& key);

private:
    QJsonValue required(const QString& key);
    bool fail();

    const QJsonObject& m_object;
    bool m_ok = true;
};

// Parses a JSON text whose top level may also be a string, number, boolean or null.
std::optional<QJsonValue> parseJsonValue(const QByteArray& text);

} // namespace wexora::feishuweb
