#pragma once

#include <QCoro/QCoroTask>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <memory>
#include <optional>

namespace wexora {

class LLMBackend;

// How a request to delete the account ended.
enum class AccountDeletion {
    deleted,     // the backend removed it and the session is signed out
    notSignedIn, // nobody was signed in (or no backend): nothing was removed at the backend
    failed,      // the backend did not remove it; errorMessage says why
};

// What the shield session needs of the signed-in account: the user, a required update, the model relay, the
// user's secret and the deletion of the account. The account subsystem is built after the session, so the
// composition root hands the session an adapter over its account service. Main thread only.
class SessionAccount : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual std::optional<QString> userId() const = 0;
    // Set while the backend demands a newer version of the application.
    virtual std::optional<QString> requiredVersion() const = 0;
    // The last error text meant for the user.
    virtual std::optional<QString> errorMessage() const = 0;
    // The signed-in user's model relay; none when signed out or without a secret.
    virtual std::shared_ptr<LLMBackend> relayBackend() const = 0;
    virtual std::optional<QString> userSecret() const = 0;
    virtual QCoro::Task<AccountDeletion> deleteAccount() = 0;

signals:
    void userIdChanged();
    void requiredVersionChanged();
};

} // namespace wexora
