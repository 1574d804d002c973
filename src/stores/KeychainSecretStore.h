#pragma once

#include "stores/SecretStore.h"

namespace wexora {

class EventLogger;
class Keychain;

// Secrets as generic-password items of the keyring: the item's service is the store's `service`, its
// account the secret's name, its data the UTF-8 of the text. A keyring failure is returned and logged as an
// event naming the operation and the secret's name (never its text); so is an item whose data is not UTF-8.
// Each call is one keychain call, so the keychain's order is the store's order.
class KeychainSecretStore final : public SecretStore {
public:
    // The service under which the application keeps its items.
    static QString applicationService() { return QStringLiteral("ai.torvix.Quendlewarrow"); }

    // `keychain` and `log` (optional) must outlive the store.
    KeychainSecretStore(Keychain& keychain, QString service, EventLogger* log = nullptr);

    QCoro::Task<ReadResult> get(QString name) override;
    QCoro::Task<Result> set(QString text, QString name) override;
    QCoro::Task<Result> remove(QString name) override;

    QString service() const { return m_service; }

private:
    void logFailure(const QString& operation, const QString& name, SecretStoreError error) const;

    Keychain& m_keychain;
    QString m_service;
    EventLogger* m_log;
};

} // namespace wexora
