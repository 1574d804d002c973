#include "app/AccountSessionAdapter.h"

#include "account/AccountService.h"
#include "backend/RelayBackend.h"

namespace wexora {

AccountSessionAdapter::AccountSessionAdapter(AccountService& account, QObject* parent)
    : SessionAccount(parent), m_account(account)
{
    connect(&m_account, &AccountService::userIdChanged, this, &SessionAccount::userIdChanged);
    connect(&m_account, &AccountService::requiredVersionChanged, this, &SessionAccount::requiredVersionChanged);
}

std::optional<QString> AccountSessionAdapter::userId() const
{
    return m_account.userId();
}

std::optional<QString> AccountSessionAdapter::requiredVersion() const
{
    return m_account.requiredVersion();
}

std::optional<QString> AccountSessionAdapter::errorMessage() const
{
    return m_account.errorMessage();
}

std::shared_ptr<LLMBackend> AccountSessionAdapter::relayBackend() const
{
    return m_account.relayBackend();
}

std::optional<QString> AccountSessionAdapter::userSecret() const
{
    return m_account.userSecret();
}

AccountDeletion sessionDeletion(AccountService::Deletion answer)
{
    switch (answer) {
    case AccountService::Deletion::deleted:
        return AccountDeletion::deleted;
    case AccountService::Deletion::notSignedIn:
        return AccountDeletion::notSignedIn;
    case AccountService::Deletion::failed:
        break;
    }
    return AccountDeletion::failed;
}

QCoro::Task<AccountDeletion> AccountSessionAdapter::deleteAccount()
{
    auto deleting = m_account.deleteAccount();
    const AccountService::Deletion result = co_await deleting;
    co_return sessionDeletion(result);
}

} // namespace wexora
