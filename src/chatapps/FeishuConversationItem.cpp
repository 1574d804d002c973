#include "chatapps/FeishuConversationItem.h"

#include "chatapps/FeishuWebJson.h"

#include <QtCore/QJsonArray>

namespace wexora {

QString FeishuConversationItem::id() const
{
    return QString::number(index) + QLatin1Char('|') + title;
}

QJsonObject FeishuConversationItem::toJson() const
{
    QJsonObject object{
        {QStringLiteral("title"), title}, {QStringLiteral("index"), index}, {QStringLiteral("selected"), selected}};
    if (preview)
        object.insert(QStringLiteral("preview"), *preview);
    if (unread)
        object.insert(QStringLiteral("unread"), *unread);
    return object;
}

std::optional<FeishuConversationItem> FeishuConversationItem::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    feishuweb::FieldReader read(object);
    FeishuConversationItem item{
        .title = read.string(QStringLiteral("title")),
        .index = read.integer(QStringLiteral("index")),
        .selected = read.boolean(QStringLiteral("selected")),
        .preview = read.optionalString(QStringLiteral("preview")),
        .unread = read.optionalInteger(QStringLiteral("unread")),
    };
    if (!read.ok())
        return std::nullopt;
    return item;
}

std::optional<QList<FeishuConversationItem>> FeishuConversationItem::listFromJson(const QJsonValue& value)
{
    if (!value.isArray())
        return std::nullopt;
    QList<FeishuConversationItem> items;
    for (const QJsonValue& element : value.toArray()) {
        auto item = fromJson(element);
        if (!item)
            return std::nullopt;
        items.append(std::move(*item));
    }
    return items;
}

} // namespace wexora
