#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <optional>

namespace wexora {

// The backend's reply to the sign-in exchange and to a token refresh.
struct AuthResponse {
    QString accessToken;
    QString refreshToken;
    std::optional<QString> userId;
    std::optional<bool> isNew;

    // Strict: a JSON object with "access_token" and "refresh_token" strings; "user_id" (string) and
    // "is_new" (boolean) may be absent or null, any other type fails. Other keys are ignored. An access token
    // with control characters fails too: it could not be sent as a header.
    static std::optional<AuthResponse> fromJson(const QByteArray& body);

    bool operator==(const AuthResponse&) const = default;
};

} // namespace wexora
