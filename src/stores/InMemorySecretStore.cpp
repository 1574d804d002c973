#include "stores/InMemorySecretStore.h"

namespace wexora {

std::expected<std::optional<QString>, SecretStoreError> InMemorySecretStore::get(const QString& name) {
    std::lock_guard lock(mutex_);
    const auto found = values_.constFind(name);
    if (found == values_.cend()) {
        return std::optional<QString>();
    }
    return std::optional<QString>(*found);
}

std::expected<void, SecretStoreError> InMemorySecretStore::set(const QString& text, const QString& name) {
    std::lock_guard lock(mutex_);
    values_.insert(name, text);
    return {};
}

std::expected<void, SecretStoreError> InMemorySecretStore::remove(const QString& name) {
    std::lock_guard lock(mutex_);
    values_.remove(name);
    return {};
}

}  // namespace wexora
