#pragma once

#include "account/AccountError.h"
#include "account/AccountTiming.h"
#include "account/AccountVault.h"
#include "backend/BackendConfig.h"
#include "backend/BackendError.h"
#include "backend/OIDCDiscovery.h"
#include "backend/OIDCRequest.h"
#include "backend/SessionTokens.h"
#include "base/EnumNames.h"
#include "base/LogLevel.h"

#include <QCoro/QCoroTask>
#include <QtCore/QDateTime>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QTimer>
#include <QtCore/QUrl>

#include <chrono>
#include <expected>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace wexora {

class BackendClient;
class Clock;
class EventLogger;
class Preferences;
class RelayBackend;
class RelayMomentService;
class ShieldStore;
class WebAuthenticator;
template <typename T>
class SharedTask;

// The one object that knows whether the user is signed in to the backend. It owns the backend client,
// keeps the session and the per-user secrets in a vault in the secret store, tracks the minimum version
// the backend demands, runs the OpenID Connect sign-in (authorization code with PKCE S256, state and
// nonce) through the login window, signs out and deletes the account. Main thread only.
//
// The vault is read once, starting at construction; until that read ends, and while the keyring cannot
// be read, the sign-in state is unknown (not signed out) and the vault is never written over what could not be read; the read is
// tried again on a timer and before a sign-in. A stored value that does not decode is kept once under
// "account.state.unreadable" before anything replaces it: the per-user secrets key the user's sealed
// judgment caches, and losing them loses that data.
class AccountService : public QObject {
    Q_OBJECT

public:
    enum class SessionState {
        unknown, // configured, but the vault could not be read yet
        signedOut,
        signedIn,
    };
    enum class Deletion {
        deleted,     // the backend answered 204: session and secret are gone
        notSignedIn, // nothing was deleted: no backend or nobody signed in
        failed,      // the backend did not delete it (errorMessage says so)
    };

    struct PreparedSignIn {
        OIDCDiscovery discovery;
        OIDCRequest request;
        QUrl url;
    };

    static QString vaultName() { return QStringLiteral("account.state"); }
    static QString vaultBackupName() { return QStringLiteral("account.state.unreadable"); }
    static QString requiredVersionKey() { return QStringLiteral("account.requiredVersion"); }
    static QString callbackScheme() { return QStringLiteral("quendlewarrow"); }
    static QString redirectURI() { return QStringLiteral("quendlewarrow://auth/callback"); }
    static QString scope() { return QStringLiteral("openid email"); }
    static QString notConfiguredText() { return QStringLiteral("登录服务还没配置好"); }
    static QString signInFailedText() { return QStringLiteral("登录没有成功，请再试一次"); }
    static QString deletionFailedText() { return QStringLiteral("账号没有删除成功，请联网后再试"); }

    // `store`, `network`, `defaults`, `log` and `clock` must outlive the service. Without a configuration
    // nothing is read from the secret store and no client exists.
    AccountService(ShieldStore& store, std::optional<BackendConfig> config, QNetworkAccessManager* network,
                   std::shared_ptr<WebAuthenticator> authenticator, QString deviceId, QString deviceName,
                   QString appVersion, Preferences& defaults, EventLogger& log, const Clock& clock,
                   AccountTiming timing = {}, QObject* parent = nullptr);
    ~AccountService() override;

    // Published state.
    const std::optional<QString>& userId() const { return m_userId; }
    bool isBusy() const { return m_isBusy; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    const std::optional<QString>& requiredVersion() const { return m_requiredVersion; }
    SessionState sessionState() const;

    bool isConfigured() const { return m_config.has_value(); }
    const std::optional<BackendConfig>& config() const { return m_config; }
    BackendClient* client() const { return m_client.get(); }
    WebAuthenticator& authenticator() const { return *m_authenticator; }
    const AccountVault& vault() const { return m_vault; }
    const QString& deviceId() const { return m_deviceId; }
    const QString& deviceName() const { return m_deviceName; }

    // The signed-in user's secret text (base64 of 32 bytes), or none.
    std::optional<QString> userSecret() const;
    // The relay services of the signed-in user, salted with the decoded secret; none when signed out,
    // without a secret or when it is not base64.
    std::unique_ptr<RelayMomentService> momentService() const;
    std::unique_ptr<RelayBackend> relayBackend() const;

    // Asks the backend for its minimum version; never fails.
    QCoro::Task<void> refreshMeta();
    void applyRequiredVersion(const std::optional<QString>& minimum);
    void applySession(const std::optional<SessionTokens>& tokens);
    // Logs out at the backend (failures ignored) and clears the session locally; keeps the secrets.
    QCoro::Task<void> signOut();
    QCoro::Task<Deletion> deleteAccount();

    // Sign-in. Concurrent calls share one flow. The outcome shows in userId, errorMessage and isBusy.
    QCoro::Task<void> signIn();
    // Prepares a sign-in ahead (discovery, request, authorize URL, the page loaded out of sight) when the
    // user has consented, nobody is signed in, nothing runs and nothing is prepared.
    QCoro::Task<void> preloadSignIn();
    std::optional<PreparedSignIn> takePreparedSignIn();
    const std::optional<PreparedSignIn>& prepared() const { return m_prepared; }
    const std::optional<OIDCDiscovery>& cachedDiscovery() const { return m_discovery; }
    quint64 prepareGeneration() const { return m_prepareGeneration; }

    // The steps of sign-in. A failure names its kind for the "loginFailed" event.
    struct Failure {
        QString reason; // "AccountError", "CallbackError", "BackendError", "NetworkError", "DecodingError"…
        std::optional<AccountError> account;
        bool isCancelled() const { return account == AccountError::cancelled; }
    };
    template <typename T>
    using Result = std::expected<T, Failure>;
    QCoro::Task<Result<PreparedSignIn>> prepareSignIn(QUrl issuer, QString appId);
    QCoro::Task<Result<OIDCDiscovery>> fetchDiscovery(QUrl issuer);
    QCoro::Task<Result<QString>> exchangeCode(QString code, OIDCDiscovery discovery, OIDCRequest request,
                                              QString appId);
    QCoro::Task<Result<void>> exchangeIdToken(QString idToken, quint64 sessionGeneration);

    // The authorize URL of a request: the endpoint with its query replaced by the eight items in order.
    static std::optional<QUrl> authorizeURL(const QUrl& endpoint, const QString& appId, const OIDCRequest& request);
    // The token request body in its order, form-encoded.
    static QByteArray tokenRequestBody(const QString& appId, const QString& code, const QString& verifier);

    // The timers' steps: the prepared sign-in's expiry, and the next try at reading or saving the vault.
    void expirePrepared();
    QCoro::Task<void> retryVault();
    // Resumes once the vault read under way (the one construction starts) has ended.
    QCoro::Task<void> whenVaultLoaded();
    bool isVaultReadable() const { return m_vaultReadable; }
    // Nothing waits to be written: the last save ended and succeeded.
    bool isVaultSaved() const { return !m_vaultDirty && m_savesInFlight == 0; }

signals:
    void userIdChanged();
    void isBusyChanged();
    void errorMessageChanged();
    void requiredVersionChanged();
    void sessionStateChanged();

private:
    void startVaultLoad();
    QCoro::Task<bool> loadVault();
    void saveVault();
    QCoro::Task<void> persistVault(QByteArray json, quint64 serial);
    void scheduleVaultRetry();
    void makeClient();
    void setUserId(const std::optional<QString>& value);
    void setBusy(bool value);
    void setErrorMessage(const std::optional<QString>& value);
    QCoro::Task<bool> runSignIn();
    void logEvent(const QString& name, LogLevel level, const QMap<QString, QString>& fields = {});
    void finishVaultLoad();
    bool fail(const Failure& failure);

    ShieldStore& m_store;
    std::optional<BackendConfig> m_config;
    QNetworkAccessManager* m_network;
    std::shared_ptr<WebAuthenticator> m_authenticator;
    QString m_deviceId;
    QString m_deviceName;
    QString m_appVersion;
    Preferences& m_defaults;
    EventLogger& m_log;
    const Clock& m_clock;
    AccountTiming m_timing;

    std::optional<QString> m_userId;
    bool m_isBusy = false;
    std::optional<QString> m_errorMessage;
    std::optional<QString> m_requiredVersion;

    AccountVault m_vault;
    bool m_vaultReadable = true;
    bool m_vaultDirty = false;
    int m_savesInFlight = 0;
    quint64 m_saveSerial = 0;
    std::shared_ptr<SharedTask<bool>> m_loading;
    // A sign-out made while the vault could not be read: the session found when it can be read is dropped.
    bool m_signOutPending = false;
    QTimer m_vaultRetry;
    std::unique_ptr<BackendClient> m_client;

    std::optional<PreparedSignIn> m_prepared;
    QDateTime m_preparedAt;
    std::optional<OIDCDiscovery> m_discovery;
    quint64 m_prepareGeneration = 0;
    QTimer m_preparedExpiry;
    // Raised by every sign-out and deletion, so a sign-in that ends after one stores nothing.
    quint64 m_sessionGeneration = 0;
    std::shared_ptr<SharedTask<bool>> m_signInFlight;
};

constexpr std::u16string_view caseName(AccountService::Deletion value)
{
    switch (value) {
    case AccountService::Deletion::deleted:
        return u"deleted";
    case AccountService::Deletion::notSignedIn:
        return u"notSignedIn";
    case AccountService::Deletion::failed:
        return u"failed";
    }
    return {};
}

} // namespace wexora
