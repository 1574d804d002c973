#include "chatapps/FeishuPageHints.h"

#include "chatapps/FeishuWebJson.h"

namespace wexora {

QJsonObject FeishuPageHints::toJson() const
{
    return QJsonObject{{QStringLiteral("href"), href},
                       {QStringLiteral("hasMessageList"), hasMessageList},
                       {QStringLiteral("hasFeed"), hasFeed},
                       {QStringLiteral("hasComposer"), hasComposer}};
}

std::optional<FeishuPageHints> FeishuPageHints::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    feishuweb::FieldReader read(object);
    FeishuPageHints hints{
        .href = read.string(QStringLiteral("href")),
        .hasMessageList = read.boolean(QStringLiteral("hasMessageList")),
        .hasFeed = read.boolean(QStringLiteral("hasFeed")),
        .hasComposer = read.boolean(QStringLiteral("hasComposer")),
    };
    if (!read.ok())
        return std::nullopt;
    return hints;
}

} // namespace wexora
