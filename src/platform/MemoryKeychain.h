#pragma once

#include "platform/Keychain.h"

#include <QHash>
#include <QPair>
#include <mutex>

namespace wexora {

// An in-memory keyring for tests, able to act locked or broken.
class MemoryKeychain final : public Keychain {
public:
    // writes covers removal too: a locked keyring refuses both and keeps what it holds.
    enum class Failure { none, reads, writes, all };

    std::expected<std::optional<QByteArray>, KeychainError> read(const QString& service,
                                                                 const QString& account) override;
    std::expected<void, KeychainError> write(const QString& service, const QString& account,
                                             const QByteArray& data) override;
    std::expected<void, KeychainError> remove(const QString& service, const QString& account) override;

    void setFailure(Failure failure);
    int itemCount() const;

private:
    mutable std::mutex m_mutex;
    QHash<QPair<QString, QString>, QByteArray> m_items;
    Failure m_failure = Failure::none;
};

} // namespace wexora
