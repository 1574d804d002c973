#pragma once

#include "platform/Keychain.h"

namespace wexora {

// The desktop keyring over the Secret Service (QtKeychain), never falling back to a plain file.
// Main thread only: each call waits in a local event loop, at most timeoutMs, and a call that runs out of
// time fails rather than waits on.
class SecretServiceKeychain final : public Keychain {
public:
    explicit SecretServiceKeychain(int timeoutMs = 10000);
    std::expected<std::optional<QByteArray>, KeychainError> read(const QString& service,
                                                                 const QString& account) override;
    std::expected<void, KeychainError> write(const QString& service, const QString& account,
                                             const QByteArray& data) override;
    std::expected<void, KeychainError> remove(const QString& service, const QString& account) override;

private:
    int m_timeoutMs;
};

} // namespace wexora
