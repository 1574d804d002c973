#include "stores/InMemorySecretStore.h"

namespace wexora {

QCoro::Task<SecretStore::ReadResult> InMemorySecretStore::get(QString name)
{
    ReadResult result(std::optional<QString>{});
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_values.constFind(name);
        if (found != m_values.cend()) {
            result = std::optional<QString>(*found);
        }
    }
    co_return result;
}

QCoro::Task<SecretStore::Result> InMemorySecretStore::set(QString text, QString name)
{
    {
        std::lock_guard lock(m_mutex);
        m_values.insert(name, text);
    }
    co_return Result();
}

QCoro::Task<SecretStore::Result> InMemorySecretStore::remove(QString name)
{
    {
        std::lock_guard lock(m_mutex);
        m_values.remove(name);
    }
    co_return Result();
}

} // namespace wexora
