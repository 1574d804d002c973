#pragma once

#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>
#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

namespace wexora {

// One conversation of the web client's feed as the transport script reads it.
struct FeishuConversationItem {
    QString title;
    qint64 index = 0; // position among the matched cards; cards without a title are left out, so it can skip
    bool selected = false;
    std::optional<QString> preview; // at most 200 characters
    std::optional<qint64> unread;

    bool operator==(const FeishuConversationItem&) const = default;

    // "<index>|<title>".
    QString id() const;

    QJsonObject toJson() const;
    static std::optional<FeishuConversationItem> fromJson(const QJsonValue& value);
    // One item that does not decode fails the whole list.
    static std::optional<QList<FeishuConversationItem>> listFromJson(const QJsonValue& value);
};

} // namespace wexora
