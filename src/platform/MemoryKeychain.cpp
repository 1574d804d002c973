#include "platform/MemoryKeychain.h"

namespace wexora {

std::expected<std::optional<QByteArray>, KeychainError> MemoryKeychain::read(const QString& service,
                                                                             const QString& account) {
    std::lock_guard lock(mutex_);
    if (failure_ == Failure::reads || failure_ == Failure::all) {
        return std::unexpected(KeychainError::failed);
    }
    const auto it = items_.constFind(qMakePair(service, account));
    if (it == items_.cend()) {
        return std::optional<QByteArray>();
    }
    return std::optional<QByteArray>(*it);
}

std::expected<void, KeychainError> MemoryKeychain::write(const QString& service, const QString& account,
                                                         const QByteArray& data) {
    std::lock_guard lock(mutex_);
    if (failure_ == Failure::writes || failure_ == Failure::all) {
        return std::unexpected(KeychainError::failed);
    }
    items_.insert(qMakePair(service, account), data);
    return {};
}

std::expected<void, KeychainError> MemoryKeychain::remove(const QString& service, const QString& account) {
    std::lock_guard lock(mutex_);
    if (failure_ == Failure::writes || failure_ == Failure::all) {
        return std::unexpected(KeychainError::failed);
    }
    items_.remove(qMakePair(service, account));
    return {};
}

void MemoryKeychain::setFailure(Failure failure) {
    std::lock_guard lock(mutex_);
    failure_ = failure;
}

int MemoryKeychain::itemCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(items_.size());
}

}  // namespace wexora
