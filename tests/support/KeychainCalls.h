#pragma once

#include "platform/Keychain.h"
#include "support/RunTask.h"

namespace wexora::keychainCalls {

// One keychain call driven to its end by the event loop; a call that never ends fails the test (runTask)
// and counts as failed.
inline Keychain::ReadResult read(Keychain& keychain, const QString& service, const QString& account,
                                 std::source_location where = std::source_location::current())
{
    return runTask(keychain.read(service, account), std::chrono::seconds(30), where)
        .value_or(std::unexpected(KeychainError::failed));
}

inline Keychain::Result write(Keychain& keychain, const QString& service, const QString& account,
                              const QByteArray& data, std::source_location where = std::source_location::current())
{
    return runTask(keychain.write(service, account, data), std::chrono::seconds(30), where)
        .value_or(std::unexpected(KeychainError::failed));
}

inline Keychain::Result remove(Keychain& keychain, const QString& service, const QString& account,
                               std::source_location where = std::source_location::current())
{
    return runTask(keychain.remove(service, account), std::chrono::seconds(30), where)
        .value_or(std::unexpected(KeychainError::failed));
}

} // namespace wexora::keychainCalls
