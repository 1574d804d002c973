#pragma once

#include "stores/SecretStore.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QStringList>

namespace wexora {

// Secrets in memory whose reads and writes can be made to fail, as a locked or broken keyring does. Every
// call is answered before it returns.
class ScriptedSecretStore final : public SecretStore {
public:
    QCoro::Task<ReadResult> get(QString name) override
    {
        reads.append(name);
        ReadResult result = std::optional<QString>();
        if (failReads.contains(name))
            result = std::unexpected(readError);
        else if (const auto it = values.constFind(name); it != values.cend())
            result = std::optional<QString>(*it);
        co_return result;
    }
    QCoro::Task<Result> set(QString text, QString name) override
    {
        writes.append(name);
        Result result;
        if (failWrites.contains(name))
            result = std::unexpected(SecretStoreError::unavailable);
        else
            values.insert(name, text);
        co_return result;
    }
    QCoro::Task<Result> remove(QString name) override
    {
        values.remove(name);
        Result result;
        co_return result;
    }

    QHash<QString, QString> values;
    QSet<QString> failReads;
    QSet<QString> failWrites;
    SecretStoreError readError = SecretStoreError::unavailable;
    QStringList reads;
    QStringList writes;
};

} // namespace wexora
