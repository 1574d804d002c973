#include "platform/MemoryKeychain.h"

namespace wexora {

std::expected<std::optional<QByteArray>, KeychainError> MemoryKeychain::read(const QString& service,
                                                                             const QString& account)
{
    std::lock_guard lock(m_mutex);
    if (m_failure == Failure::reads || m_failure == Failure::all) {
        return std::unexpected(KeychainError::failed);
    }
    const auto it = m_items.constFind(qMakePair(service, account));
    if (it == m_items.cend()) {
        return std::optional<QByteArray>();
    }
    return std::optional<QByteArray>(*it);
}

std::expected<void, KeychainError> MemoryKeychain::write(const QString& service, const QString& account,
                                                         const QByteArray& data)
{
    std::lock_guard lock(m_mutex);
    if (m_failure == Failure::writes || m_failure == Failure::all) {
        return std::unexpected(KeychainError::failed);
    }
    m_items.insert(qMakePair(service, account), data);
    return {};
}

std::expected<void, KeychainError> MemoryKeychain::remove(const QString& service, const QString& account)
{
    std::lock_guard lock(m_mutex);
    if (m_failure == Failure::writes || m_failure == Failure::all) {
        return std::unexpected(KeychainError::failed);
    }
    m_items.remove(qMakePair(service, account));
    return {};
}

void MemoryKeychain::setFailure(Failure failure)
{
    std::lock_guard lock(m_mutex);
    m_failure = failure;
}

int MemoryKeychain::itemCount() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_items.size());
}

} // namespace wexora
