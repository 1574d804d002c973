#pragma once

#include "platform/Keychain.h"

namespace wexora {

// The desktop keyring over the Secret Service (QtKeychain), never falling back to a plain file. Main thread
// only. Each call has timeoutMs from the moment it is made, its wait for earlier calls included; one that
// runs out of time fails rather than waits on, and one that could not start in time is never started.
class SecretServiceKeychain final : public Keychain {
public:
    explicit SecretServiceKeychain(int timeoutMs = 10000);
    QCoro::Task<ReadResult> read(QString service, QString account) override;
    QCoro::Task<Result> write(QString service, QString account, QByteArray data) override;
    QCoro::Task<Result> remove(QString service, QString account) override;

private:
    int m_timeoutMs;
};

} // namespace wexora
