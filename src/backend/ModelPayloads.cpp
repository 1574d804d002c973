#include "backend/ModelPayloads.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

using namespace Qt::StringLiterals;

namespace wexora {

namespace {

// QJsonObject keeps its keys sorted and the compact writer leaves "/" and non-ASCII text alone, which is
// exactly the wire form; nothing here can fail to serialise, so "{}" is only the guard for an empty result.
QString serialise(const QJsonObject& object)
{
    const QByteArray json = QJsonDocument(object).toJson(QJsonDocument::Compact);
    if (json.isEmpty())
        return u"{}"_s;
    return QString::fromUtf8(json);
}

} // namespace

QString encodePayload(const QMap<QString, QString>& entries)
{
    QJsonObject object;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        object.insert(it.key(), it.value());
    return serialise(object);
}

QString rantPayload(const QString& rant, RantTone tone, const QList<RantIntent>& intents)
{
    QStringList names;
    names.reserve(intents.size());
    for (const RantIntent intent : intents)
        names.append(toString(intent));
    return encodePayload({{u"tone"_s, toString(tone)}, {u"intents"_s, names.join(u',')}, {u"rant"_s, rant}});
}

QString counterPayload(const CounterRequest& request)
{
    QJsonObject object;
    object.insert(u"style"_s, toString(request.style));
    object.insert(u"edge"_s, toInt(request.edge));
    object.insert(u"variant"_s, request.variant);
    object.insert(u"incoming"_s, request.context.incoming);
    object.insert(u"earlier"_s, QJsonArray::fromStringList(request.context.earlier));
    object.insert(u"draft"_s, request.draft);
    return serialise(object);
}

} // namespace wexora
