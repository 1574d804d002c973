#include "platform/PropertyList.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace wexora::plist {
namespace {

enum class Kind { none, boolean, integer, real, string, data, array, dictionary };

const QString kBool = QStringLiteral("bool");
const QString kInt = QStringLiteral("int");
const QString kReal = QStringLiteral("real");
const QString kString = QStringLiteral("string");
const QString kData = QStringLiteral("data");
const QString kArray = QStringLiteral("array");
const QString kDict = QStringLiteral("dict");

// The kind of the value itself, without looking inside containers.
Kind shallowKind(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return Kind::boolean;
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
        return Kind::integer;
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        // Stored as qint64: larger values would come back different.
        return value.toULongLong() <= static_cast<qulonglong>(std::numeric_limits<qint64>::max()) ? Kind::integer
                                                                                                  : Kind::none;
    case QMetaType::Float:
    case QMetaType::Double:
        return Kind::real;
    case QMetaType::QString:
        return Kind::string;
    case QMetaType::QByteArray:
        return Kind::data;
    case QMetaType::QStringList:
    case QMetaType::QVariantList:
        return Kind::array;
    case QMetaType::QVariantMap:
        return Kind::dictionary;
    default:
        return Kind::none;
    }
}

qint64 integerOf(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return static_cast<qint64>(value.toULongLong());
    default:
        return value.toLongLong();
    }
}

double realOf(const QVariant& value)
{
    return value.typeId() == QMetaType::Float ? static_cast<double>(value.value<float>()) : value.toDouble();
}

QVariantList arrayOf(const QVariant& value)
{
    if (value.typeId() == QMetaType::QStringList) {
        QVariantList list;
        const QStringList strings = value.toStringList();
        list.reserve(strings.size());
        for (const QString& s : strings)
            list.append(s);
        return list;
    }
    return value.toList();
}

QString realText(double d)
{
    if (std::isnan(d))
        return QStringLiteral("nan");
    if (std::isinf(d))
        return d > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, d); // shortest text that reads back exactly
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

std::optional<double> parseReal(const QString& text)
{
    if (text.isEmpty() || text.size() > 64)
        return std::nullopt;
    const QByteArray latin = text.toLatin1();
    double d = 0;
    const char* end = latin.constData() + latin.size();
    const auto result = std::from_chars(latin.constData(), end, d);
    if (result.ec != std::errc() || result.ptr != end)
        return std::nullopt;
    return d;
}

std::optional<qint64> parseInteger(const QString& text)
{
    if (text.isEmpty() || text.size() > 24)
        return std::nullopt;
    const QByteArray latin = text.toLatin1();
    qint64 n = 0;
    const char* end = latin.constData() + latin.size();
    const auto result = std::from_chars(latin.constData(), end, n);
    if (result.ec != std::errc() || result.ptr != end)
        return std::nullopt;
    return n;
}

} // namespace

bool isPropertyListValue(const QVariant& value)
{
    switch (shallowKind(value)) {
    case Kind::none:
        return false;
    case Kind::array:
        if (value.typeId() == QMetaType::QStringList)
            return true;
        for (const QVariant& element : value.toList())
            if (!isPropertyListValue(element))
                return false;
        return true;
    case Kind::dictionary: {
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            if (!isPropertyListValue(it.value()))
                return false;
        return true;
    }
    default:
        return true;
    }
}

std::optional<QVariant> normalized(const QVariant& value)
{
    switch (shallowKind(value)) {
    case Kind::none:
        return std::nullopt;
    case Kind::boolean:
        return QVariant(value.toBool());
    case Kind::integer:
        return QVariant(integerOf(value));
    case Kind::real:
        return QVariant(realOf(value));
    case Kind::string:
        return QVariant(value.toString());
    case Kind::data:
        return QVariant(value.toByteArray());
    case Kind::array: {
        QVariantList out;
        const QVariantList in = arrayOf(value);
        out.reserve(in.size());
        for (const QVariant& element : in) {
            auto n = normalized(element);
            if (!n)
                return std::nullopt;
            out.append(std::move(*n));
        }
        return QVariant(out);
    }
    case Kind::dictionary: {
        QVariantMap out;
        const QVariantMap in = value.toMap();
        for (auto it = in.cbegin(); it != in.cend(); ++it) {
            auto n = normalized(it.value());
            if (!n)
                return std::nullopt;
            out.insert(it.key(), std::move(*n));
        }
        return QVariant(out);
    }
    }
    return std::nullopt;
}

QJsonValue toJson(const QVariant& value)
{
    switch (shallowKind(value)) {
    case Kind::none:
        return QJsonValue(QJsonValue::Undefined);
    case Kind::boolean:
        return QJsonObject{{kBool, value.toBool()}};
    case Kind::integer:
        return QJsonObject{{kInt, QString::number(integerOf(value))}};
    case Kind::real:
        return QJsonObject{{kReal, realText(realOf(value))}};
    case Kind::string:
        return QJsonObject{{kString, value.toString()}};
    case Kind::data:
        return QJsonObject{{kData, QString::fromLatin1(value.toByteArray().toBase64())}};
    case Kind::array: {
        QJsonArray array;
        for (const QVariant& element : arrayOf(value)) {
            QJsonValue json = toJson(element);
            if (json.isUndefined())
                return json;
            array.append(json);
        }
        return QJsonObject{{kArray, array}};
    }
    case Kind::dictionary: {
        QJsonObject object;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            QJsonValue json = toJson(it.value());
            if (json.isUndefined())
                return json;
            object.insert(it.key(), json);
        }
        return QJsonObject{{kDict, object}};
    }
    }
    return QJsonValue(QJsonValue::Undefined);
}

std::optional<QVariant> fromJson(const QJsonValue& json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject object = json.toObject();
    if (object.size() != 1)
        return std::nullopt;
    const QString tag = object.begin().key();
    const QJsonValue payload = object.begin().value();

    if (tag == kBool) {
        if (!payload.isBool())
            return std::nullopt;
        return QVariant(payload.toBool());
    }
    if (tag == kInt) {
        if (!payload.isString())
            return std::nullopt;
        const auto n = parseInteger(payload.toString());
        if (!n)
            return std::nullopt;
        return QVariant(*n);
    }
    if (tag == kReal) {
        if (!payload.isString())
            return std::nullopt;
        const auto d = parseReal(payload.toString());
        if (!d)
            return std::nullopt;
        return QVariant(*d);
    }
    if (tag == kString) {
        if (!payload.isString())
            return std::nullopt;
        return QVariant(payload.toString());
    }
    if (tag == kData) {
        if (!payload.isString())
            return std::nullopt;
        const auto decoded =
            QByteArray::fromBase64Encoding(payload.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return std::nullopt;
        return QVariant(decoded.decoded);
    }
    if (tag == kArray) {
        if (!payload.isArray())
            return std::nullopt;
        QVariantList list;
        const QJsonArray array = payload.toArray();
        list.reserve(array.size());
        for (const QJsonValue& element : array) {
            auto v = fromJson(element);
            if (!v)
                return std::nullopt;
            list.append(std::move(*v));
        }
        return QVariant(list);
    }
    if (tag == kDict) {
        if (!payload.isObject())
            return std::nullopt;
        QVariantMap map;
        const QJsonObject dict = payload.toObject();
        for (auto it = dict.begin(); it != dict.end(); ++it) {
            auto v = fromJson(it.value());
            if (!v)
                return std::nullopt;
            map.insert(it.key(), std::move(*v));
        }
        return QVariant(map);
    }
    return std::nullopt;
}

bool equal(const QVariant& a, const QVariant& b)
{
    const Kind kind = shallowKind(a);
    if (kind == Kind::none || kind != shallowKind(b))
        return false;
    switch (kind) {
    case Kind::none:
        return false;
    case Kind::boolean:
        return a.toBool() == b.toBool();
    case Kind::integer:
        return integerOf(a) == integerOf(b);
    case Kind::real: {
        const double x = realOf(a);
        const double y = realOf(b);
        return x == y || (std::isnan(x) && std::isnan(y));
    }
    case Kind::string:
        return a.toString() == b.toString();
    case Kind::data:
        return a.toByteArray() == b.toByteArray();
    case Kind::array: {
        const QVariantList x = arrayOf(a);
        const QVariantList y = arrayOf(b);
        if (x.size() != y.size())
            return false;
        for (qsizetype i = 0; i < x.size(); ++i)
            if (!equal(x[i], y[i]))
                return false;
        return true;
    }
    case Kind::dictionary: {
        const QVariantMap x = a.toMap();
        const QVariantMap y = b.toMap();
        if (x.size() != y.size())
            return false;
        for (auto it = x.cbegin(); it != x.cend(); ++it) {
            const auto other = y.constFind(it.key());
            if (other == y.cend() || !equal(it.value(), other.value()))
                return false;
        }
        return true;
    }
    }
    return false;
}

} // namespace wexora::plist
