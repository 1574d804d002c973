#pragma once

#include <QtCore/QJsonObject>
#include <QtCore/QString>

#include <optional>

namespace wexora {

// The signed-in user's session as the backend issued it. The account service keeps it in its vault in
// the JSON form below; the backend client holds the live copy while the process runs.
struct SessionTokens {
    QString userId;
    QString accessToken;
    QString refreshToken;

    // Exactly the keys "userId", "accessToken" and "refreshToken".
    QJsonObject toJson() const;
    // None unless all three keys are present as strings.
    static std::optional<SessionTokens> fromJson(const QJsonObject& object);

    bool operator==(const SessionTokens&) const = default;
};

} // namespace wexora
