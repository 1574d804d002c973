#pragma once

#include "stores/SecretStore.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QStringList>

namespace wexora {

// Secrets in memory whose reads and writes can be made to fail, as a locked or broken keyring does.
class ScriptedSecretStore final : public SecretStore {
public:
    std::expected<std::optional<QString>, SecretStoreError> get(const QString& name) override
    {
        reads.append(name);
        if (failReads.contains(name))
            return std::unexpected(readError);
        const auto it = values.constFind(name);
        if (it == values.cend())
            return std::optional<QString>();
        return std::optional<QString>(*it);
    }
    std::expected<void, SecretStoreError> set(const QString& text, const QString& name) override
    {
        writes.append(name);
        if (failWrites.contains(name))
            return std::unexpected(SecretStoreError::unavailable);
        values.insert(name, text);
        return {};
    }
    std::expected<void, SecretStoreError> remove(const QString& name) override
    {
        values.remove(name);
        return {};
    }

    QHash<QString, QString> values;
    QSet<QString> failReads;
    QSet<QString> failWrites;
    SecretStoreError readError = SecretStoreError::unavailable;
    QStringList reads;
    QStringList writes;
};

} // namespace wexora
