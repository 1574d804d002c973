#pragma once

#include "stores/SecretStore.h"
#include "support/RunTask.h"

namespace wexora::secretStoreCalls {

// One secret store call driven to its end by the event loop; a call that never ends fails the test
// (runTask) and counts as unavailable.
inline SecretStore::ReadResult get(SecretStore& store, const QString& name,
                                   std::source_location where = std::source_location::current())
{
    return runTask(store.get(name), std::chrono::seconds(10), where)
        .value_or(std::unexpected(SecretStoreError::unavailable));
}

inline SecretStore::Result set(SecretStore& store, const QString& text, const QString& name,
                               std::source_location where = std::source_location::current())
{
    return runTask(store.set(text, name), std::chrono::seconds(10), where)
        .value_or(std::unexpected(SecretStoreError::unavailable));
}

inline SecretStore::Result remove(SecretStore& store, const QString& name,
                                  std::source_location where = std::source_location::current())
{
    return runTask(store.remove(name), std::chrono::seconds(10), where)
        .value_or(std::unexpected(SecretStoreError::unavailable));
}

} // namespace wexora::secretStoreCalls
