#include "chatapps/FeishuRawWebMessage.h"

#include "chatapps/FeishuRichContentJson.h"
#include "chatapps/FeishuWebJson.h"

#include <QtCore/QJsonArray>

namespace wexora {

QJsonObject FeishuRawWebMessage::toJson() const
{
    QJsonObject object{{QStringLiteral("key"), key},         {QStringLiteral("text"), text},
                       {QStringLiteral("len"), len},         {QStringLiteral("direction"), direction},
                       {QStringLiteral("visible"), visible}, {QStringLiteral("y"), y}};
    if (className)
        object.insert(QStringLiteral("className"), *className);
    if (sender)
        object.insert(QStringLiteral("sender"), *sender);
    if (kind)
        object.insert(QStringLiteral("kind"), *kind);
    if (edited)
        object.insert(QStringLiteral("edited"), *edited);
    if (day)
        object.insert(QStringLiteral("day"), *day);
    if (rich)
        object.insert(QStringLiteral("rich"), wexora::toJson(*rich));
    return object;
}

std::optional<FeishuRawWebMessage> FeishuRawWebMessage::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    feishuweb::FieldReader read(object);
    FeishuRawWebMessage message{
        .key = read.string(QStringLiteral("key")),
        .text = read.string(QStringLiteral("text")),
        .len = read.integer(QStringLiteral("len")),
        .direction = read.string(QStringLiteral("direction")),
        .visible = read.boolean(QStringLiteral("visible")),
        .y = read.real(QStringLiteral("y")),
        .className = read.optionalString(QStringLiteral("className")),
        .sender = read.optionalString(QStringLiteral("sender")),
        .kind = read.optionalString(QStringLiteral("kind")),
        .edited = read.optionalBoolean(QStringLiteral("edited")),
        .day = read.optionalString(QStringLiteral("day")),
    };
    if (const auto rich = read.optionalObject(QStringLiteral("rich"))) {
        message.rich = feishuRichContentFromJson(*rich);
        if (!message.rich)
            return std::nullopt;
    }
    if (!read.ok())
        return std::nullopt;
    return message;
}

std::optional<QList<FeishuRawWebMessage>> FeishuRawWebMessage::listFromJson(const QJsonValue& value)
{
    if (!value.isArray())
        return std::nullopt;
    QList<FeishuRawWebMessage> rows;
    for (const QJsonValue& element : value.toArray()) {
        auto row = fromJson(element);
        if (!row)
            return std::nullopt;
        rows.append(std::move(*row));
    }
    return rows;
}

} // namespace wexora
