#pragma once

#include "engine/FeishuRichContent.h"

#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>
#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

namespace wexora {

// One message row of the open conversation as the transport script reads it.
struct FeishuRawWebMessage {
    QString key; // the page's message id, or "fp:<hex>" with "#<n>" for repeats
    QString text;
    qint64 len = 0;    // UTF-16 code units of text
    QString direction; // "self", "other" or "unknown"
    bool visible = false;
    double y = 0; // top edge in viewport CSS pixels
    std::optional<QString> className;
    std::optional<QString> sender;
    std::optional<QString> kind; // "text", "image", "file", "card" or "other"
    std::optional<bool> edited;
    std::optional<QString> day;
    std::optional<FeishuRichContent> rich;

    bool operator==(const FeishuRawWebMessage&) const = default;

    QJsonObject toJson() const;
    static std::optional<FeishuRawWebMessage> fromJson(const QJsonValue& value);
    // One row that does not decode fails the whole list.
    static std::optional<QList<FeishuRawWebMessage>> listFromJson(const QJsonValue& value);
};

} // namespace wexora
