#pragma once

#include <QByteArray>
#include <QString>
#include <expected>
#include <optional>

namespace wexora {

enum class KeychainError {
    failed, // the keyring could not be reached, is locked, or refused the operation
};

// Generic-password items addressed by (service, account). Calls block until the keyring answers.
class Keychain {
public:
    virtual ~Keychain() = default;
    // The item's data; an empty optional when no such item exists; an error when it could not be read.
    virtual std::expected<std::optional<QByteArray>, KeychainError> read(const QString& service,
                                                                         const QString& account) = 0;
    // Creates or replaces the item.
    virtual std::expected<void, KeychainError> write(const QString& service, const QString& account,
                                                     const QByteArray& data) = 0;
    // Removing an absent item succeeds.
    virtual std::expected<void, KeychainError> remove(const QString& service, const QString& account) = 0;
};

} // namespace wexora
