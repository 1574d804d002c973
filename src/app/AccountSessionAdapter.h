#pragma once

#include "session/SessionAccount.h"

namespace wexora {

class AccountService;

// The shield session's view of the account service: the session is built before the account subsystem in
// the layering, so it sees only this interface, and the composition root hands it this adapter.
class AccountSessionAdapter final : public SessionAccount {
    Q_OBJECT

public:
    // `account` must outlive the adapter.
    explicit AccountSessionAdapter(AccountService& account, QObject* parent = nullptr);

    std::optional<QString> userId() const override;
    std::optional<QString> requiredVersion() const override;
    std::optional<QString> errorMessage() const override;
    std::shared_ptr<LLMBackend> relayBackend() const override;
    std::optional<QString> userSecret() const override;
    QCoro::Task<AccountDeletion> deleteAccount() override;

private:
    AccountService& m_account;
};

} // namespace wexora
