#pragma once

#include "stores/SecretStore.h"

#include <QtCore/QHash>

#include <mutex>

namespace wexora {

// Secrets in a plain map that lives as long as the object; nothing is written anywhere and nothing fails.
// For stores that must not touch the keyring (scratch and test preferences domains).
class InMemorySecretStore final : public SecretStore {
public:
    std::expected<std::optional<QString>, SecretStoreError> get(const QString& name) override;
    std::expected<void, SecretStoreError> set(const QString& text, const QString& name) override;
    std::expected<void, SecretStoreError> remove(const QString& name) override;

private:
    mutable std::mutex m_mutex;
    QHash<QString, QString> m_values;
};

} // namespace wexora
