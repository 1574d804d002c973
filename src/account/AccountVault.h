#pragma once

#include "backend/SessionTokens.h"

#include <QtCore/QByteArray>
#include <QtCore/QMap>
#include <QtCore/QString>

#include <optional>

namespace wexora {

// What the account keeps in the keyring: the current session and, per user id, the base64 text of that
// user's 32-byte secret. The secrets key the user's sealed judgment caches, so one is never replaced.
struct AccountVault {
    std::optional<SessionTokens> session;
    QMap<QString, QString> secrets;

    // Compact JSON: "session" only when there is one, "secrets" always.
    QByteArray toJson() const;
    // Strict: an object whose "secrets" is an object of strings and whose "session", when present, is a
    // complete session. Anything else is none (the caller keeps the stored text aside).
    static std::optional<AccountVault> fromJson(const QByteArray& json);

    bool operator==(const AccountVault&) const = default;
};

} // namespace wexora
