#include "chatapps/FeishuRichContentJson.h"

#include "chatapps/FeishuWebJson.h"

#include <QtCore/QJsonArray>

namespace wexora {

namespace {

void insertOptional(QJsonObject& object, const QString& key, const std::optional<QString>& value)
{
    if (value)
        object.insert(key, *value);
}

void insertOptional(QJsonObject& object, const QString& key, const std::optional<double>& value)
{
    if (value)
        object.insert(key, *value);
}

} // namespace

QJsonObject toJson(const FeishuRichBlock::Span& span)
{
    QJsonObject object{{QStringLiteral("text"), span.text}};
    insertOptional(object, QStringLiteral("href"), span.href);
    if (span.bold)
        object.insert(QStringLiteral("bold"), *span.bold);
    return object;
}

QJsonObject toJson(const FeishuRichBlock& block)
{
    QJsonObject object{{QStringLiteral("t"), block.t}};
    if (block.spans) {
        QJsonArray spans;
        for (const auto& span : *block.spans)
            spans.append(toJson(span));
        object.insert(QStringLiteral("spans"), spans);
    }
    insertOptional(object, QStringLiteral("text"), block.text);
    insertOptional(object, QStringLiteral("href"), block.href);
    insertOptional(object, QStringLiteral("src"), block.src);
    insertOptional(object, QStringLiteral("w"), block.w);
    insertOptional(object, QStringLiteral("h"), block.h);
    insertOptional(object, QStringLiteral("size"), block.size);
    return object;
}

QJsonObject toJson(const FeishuRichContent& content)
{
    QJsonObject object;
    insertOptional(object, QStringLiteral("kind"), content.kind);
    insertOptional(object, QStringLiteral("quote"), content.quote);
    QJsonArray blocks;
    for (const auto& block : content.blocks)
        blocks.append(toJson(block));
    object.insert(QStringLiteral("blocks"), blocks);
    return object;
}

std::optional<FeishuRichBlock::Span> feishuRichSpanFromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    feishuweb::FieldReader read(object);
    FeishuRichBlock::Span span{
        .text = read.string(QStringLiteral("text")),
        .href = read.optionalString(QStringLiteral("href")),
        .bold = read.optionalBoolean(QStringLiteral("bold")),
    };
    if (!read.ok())
        return std::nullopt;
    return span;
}

std::optional<FeishuRichBlock> feishuRichBlockFromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    feishuweb::FieldReader read(object);
    FeishuRichBlock block{
        .t = read.string(QStringLiteral("t")),
        .text = read.optionalString(QStringLiteral("text")),
        .href = read.optionalString(QStringLiteral("href")),
        .src = read.optionalString(QStringLiteral("src")),
        .w = read.optionalReal(QStringLiteral("w")),
        .h = read.optionalReal(QStringLiteral("h")),
        .size = read.optionalString(QStringLiteral("size")),
    };
    if (const auto spans = read.optionalArray(QStringLiteral("spans"))) {
        QList<FeishuRichBlock::Span> list;
        for (const QJsonValue& element : *spans) {
            auto span = feishuRichSpanFromJson(element);
            if (!span)
                return std::nullopt;
            list.append(std::move(*span));
        }
        block.spans = std::move(list);
    }
    if (!read.ok())
        return std::nullopt;
    return block;
}

std::optional<FeishuRichContent> feishuRichContentFromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    feishuweb::FieldReader read(object);
    FeishuRichContent content{
        .kind = read.optionalString(QStringLiteral("kind")),
        .quote = read.optionalString(QStringLiteral("quote")),
    };
    for (const QJsonValue& element : read.array(QStringLiteral("blocks"))) {
        auto block = feishuRichBlockFromJson(element);
        if (!block)
            return std::nullopt;
        content.blocks.append(std::move(*block));
    }
    if (!read.ok())
        return std::nullopt;
    return content;
}

} // namespace wexora
