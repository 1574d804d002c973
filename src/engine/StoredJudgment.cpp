#include "engine/StoredJudgment.h"

#include "engine/JsonValues.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonValue>

namespace wexora {

namespace {

QJsonArray stringArray(const QStringList& list)
{
    QJsonArray array;
    for (const QString& item : list)
        array.append(item);
    return array;
}

// Absent or null reads as none; any other non-string fails the whole value.
bool readOptionalString(const QJsonObject& object, const QString& key, std::optional<QString>& out)
{
    const QJsonValue value = object.value(key);
    if (json::isAbsent(value)) {
        out.reset();
        return true;
    }
    if (!value.isString())
        return false;
    out = value.toString();
    return true;
}

} // namespace

QJsonObject StoredJudgment::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("thorny"), thorny);
    QJsonArray tagArray;
    for (ToneTag tag : tags)
        tagArray.append(toString(tag));
    object.insert(QStringLiteral("tags"), tagArray);
    object.insert(QStringLiteral("fragments"), stringArray(fragments));
    if (light)
        object.insert(QStringLiteral("light"), *light);
    if (mid)
        object.insert(QStringLiteral("mid"), *mid);
    object.insert(QStringLiteral("points"), stringArray(points));
    object.insert(QStringLiteral("at"), at.toUTC().toString(Qt::ISODate));
    return object;
}

std::optional<StoredJudgment> StoredJudgment::fromJson(const QJsonObject& object)
{
    StoredJudgment judgment;

    const QJsonValue thornyValue = object.value(QStringLiteral("thorny"));
    if (!thornyValue.isBool())
        return std::nullopt;
    judgment.thorny = thornyValue.toBool();

    const QJsonValue tagsValue = object.value(QStringLiteral("tags"));
    if (!tagsValue.isArray())
        return std::nullopt;
    for (const QJsonValue& item : tagsValue.toArray()) {
        if (!item.isString())
            return std::nullopt;
        const auto tag = fromString<ToneTag>(item.toString());
        if (!tag)
            return std::nullopt;
        judgment.tags.append(*tag);
    }

    const auto fragments = json::stringList(object.value(QStringLiteral("fragments")));
    const auto points = json::stringList(object.value(QStringLiteral("points")));
    if (!fragments || !points)
        return std::nullopt;
    judgment.fragments = *fragments;
    judgment.points = *points;

    if (!readOptionalString(object, QStringLiteral("light"), judgment.light) ||
        !readOptionalString(object, QStringLiteral("mid"), judgment.mid))
        return std::nullopt;

    const QJsonValue atValue = object.value(QStringLiteral("at"));
    if (!atValue.isString())
        return std::nullopt;
    const QString atText = atValue.toString();
    // An internet date-time names its zone; a bare local time is not one.
    const QDateTime at = QDateTime::fromString(atText, Qt::ISODate);
    if (!at.isValid() || !atText.contains(u'T') || at.timeSpec() == Qt::LocalTime)
        return std::nullopt;
    judgment.at = at.toUTC();
    return judgment;
}

} // namespace wexora
