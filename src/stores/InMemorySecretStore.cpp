#include "stores/InMemorySecretStore.h"

namespace wexora {

std::expected<std::optional<QString>, SecretStoreError> InMemorySecretStore::get(const QString& name)
{
    std::lock_guard lock(m_mutex);
    const auto found = m_values.constFind(name);
    if (found == m_values.cend()) {
        return std::optional<QString>();
    }
    return std::optional<QString>(*found);
}

std::expected<void, SecretStoreError> InMemorySecretStore::set(const QString& text, const QString& name)
{
    std::lock_guard lock(m_mutex);
    m_values.insert(name, text);
    return {};
}

std::expected<void, SecretStoreError> InMemorySecretStore::remove(const QString& name)
{
    std::lock_guard lock(m_mutex);
    m_values.remove(name);
    return {};
}

} // namespace wexora
