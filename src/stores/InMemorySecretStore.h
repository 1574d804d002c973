#pragma once

#include "stores/SecretStore.h"

#include <QtCore/QHash>

#include <mutex>

namespace wexora {

// Secrets in a plain map that lives as long as the object; nothing is written anywhere and nothing fails.
// For stores that must not touch the keyring (scratch and test preferences domains). Every call is answered
// before it returns, so calls are in order by themselves.
class InMemorySecretStore final : public SecretStore {
public:
    QCoro::Task<ReadResult> get(QString name) override;
    QCoro::Task<Result> set(QString text, QString name) override;
    QCoro::Task<Result> remove(QString name) override;

private:
    mutable std::mutex m_mutex;
    QHash<QString, QString> m_values;
};

} // namespace wexora
