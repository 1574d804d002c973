#pragma once

#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>
#include <QtCore/QString>

#include <optional>

namespace wexora {

// What the transport script sees of the page; the sign-in state is told from it.
struct FeishuPageHints {
    QString href;
    bool hasMessageList = false;
    bool hasFeed = false;
    bool hasComposer = false;

    bool operator==(const FeishuPageHints&) const = default;

    QJsonObject toJson() const;
    // Strict: every key required with its type.
    static std::optional<FeishuPageHints> fromJson(const QJsonValue& value);
};

} // namespace wexora
