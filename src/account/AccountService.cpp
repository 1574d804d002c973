#include "account/AccountService.h"

#include "account/FormEncoding.h"
#include "account/WebAuthenticator.h"
#include "backend/AppVersion.h"
#include "backend/AuthResponse.h"
#include "backend/BackendClient.h"
#include "backend/BoundedReply.h"
#include "backend/RelayBackend.h"
#include "backend/RelayMomentService.h"
#include "backend/SharedTask.h"
#include "base/DeleteLater.h"
#include "platform/Clock.h"
#include "platform/Crypto.h"
#include "platform/Preferences.h"
#include "stores/EventLogger.h"
#include "stores/SecretStore.h"
#include "stores/ShieldStore.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QPointer>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

using namespace Qt::StringLiterals;

namespace wexora {

namespace {

const QString kCategory = u"account"_s;

// One HTTP exchange with the identity provider: a transport failure, or a status with its body. A reply longer
// than the provider's answers may be is cut off and comes back as that status with no body.
struct HttpExchange {
    bool transportFailed = true;
    bool tooLarge = false;
    int status = 0;
    QByteArray body;
};

QCoro::Task<HttpExchange> exchangeWith(QPointer<QNetworkAccessManager> network, QNetworkRequest request,
                                       QByteArray method, std::optional<QByteArray> body,
                                       std::chrono::milliseconds timeout)
{
    if (!network)
        co_return HttpExchange{};
    request.setTransferTimeout(static_cast<int>(timeout.count()));
    // A redirect would take the code verifier elsewhere: a 3xx is an answer like any other non-200.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    std::unique_ptr<QNetworkReply, DeleteLater> reply(
        body ? network->sendCustomRequest(request, method, *body)
             : network->sendCustomRequest(request, method, static_cast<QIODevice*>(nullptr)));
    // The time-out bounds the whole exchange, a slow drip included.
    const BoundedReply read = co_await readBounded(reply.get(), reply_limits::kIdentityProvider, timeout);
    switch (read.outcome) {
    case BoundedReply::Outcome::transportFailed:
        co_return HttpExchange{};
    case BoundedReply::Outcome::tooLarge:
        co_return HttpExchange{.transportFailed = false, .tooLarge = true, .status = read.status};
    case BoundedReply::Outcome::complete:
        break;
    }
    co_return HttpExchange{.transportFailed = false, .status = read.status, .body = read.body};
}

// The "error" member of a JSON error body, or "unknown".
QString errorCode(const QByteArray& body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (document.isObject()) {
        const QJsonValue value = document.object().value("error"_L1);
        if (value.isString())
            return value.toString();
    }
    return u"unknown"_s;
}

AccountService::Failure accountFailure(AccountError error)
{
    return {.reason = u"AccountError"_s, .account = error};
}

} // namespace

AccountService::AccountService(ShieldStore& store, std::optional<BackendConfig> config, QNetworkAccessManager* network,
                               std::shared_ptr<WebAuthenticator> authenticator, QString deviceId, QString deviceName,
                               QString appVersion, Preferences& defaults, EventLogger& log, const Clock& clock,
                               AccountTiming timing, QObject* parent)
    : QObject(parent),
      m_store(store),
      m_config(std::move(config)),
      m_network(network),
      m_authenticator(std::move(authenticator)),
      m_deviceId(std::move(deviceId)),
      m_deviceName(std::move(deviceName)),
      m_appVersion(std::move(appVersion)),
      m_defaults(defaults),
      m_log(log),
      m_clock(clock),
      m_timing(timing)
{
    m_vaultRetry.setSingleShot(true);
    connect(&m_vaultRetry, &QTimer::timeout, this, [this] { retryVault(); });
    m_preparedExpiry.setSingleShot(true);
    connect(&m_preparedExpiry, &QTimer::timeout, this, &AccountService::expirePrepared);

    // Without a backend there is no account: nothing is read, nothing is required.
    if (!m_config)
        return;
    // Unknown until the keyring answers; the client gets the stored session then.
    m_vaultReadable = false;
    makeClient();
    const QVariant stored = m_defaults.value(requiredVersionKey());
    if (stored.typeId() == QMetaType::QString)
        applyRequiredVersion(stored.toString());
    startVaultLoad();
}

AccountService::~AccountService() = default;

AccountService::SessionState AccountService::sessionState() const
{
    if (m_config && !m_vaultReadable)
        return SessionState::unknown;
    return m_userId ? SessionState::signedIn : SessionState::signedOut;
}

void AccountService::makeClient()
{
    QPointer<AccountService> self(this);
    // The client reports from inside its own calls; the service takes the news on a later turn of the loop,
    // and only the newest: a change that another has already overtaken is skipped.
    auto onTokensChanged = [self](const std::optional<SessionTokens>& tokens) {
        QMetaObject::invokeMethod(
            self.data(),
            [self, tokens] {
                if (!self || !self->m_client || self->m_client->tokens() != tokens)
                    return;
                if (self->m_vault.session == tokens)
                    return;
                self->applySession(tokens);
            },
            Qt::QueuedConnection);
    };
    auto onUpgradeRequired = [self](const QString& minimum) {
        QMetaObject::invokeMethod(
            self.data(),
            [self, minimum] {
                if (self)
                    self->applyRequiredVersion(minimum);
            },
            Qt::QueuedConnection);
    };
    m_client = std::make_unique<BackendClient>(m_config->baseURL, m_network, m_vault.session, m_appVersion,
                                               std::move(onTokensChanged), std::move(onUpgradeRequired),
                                               m_timing.accountTimeout);
}

// ---- vault ----

void AccountService::startVaultLoad()
{
    if (m_loading && !m_loading->isDone())
        return;
    auto loading = std::make_shared<SharedTask<bool>>(loadVault());
    if (!loading->isDone())
        m_loading = loading;
}

QCoro::Task<bool> AccountService::loadVault()
{
    QPointer<AccountService> self(this);
    const std::shared_ptr<SecretStore> secrets = m_store.sharedSecrets();
    const SecretStore::ReadResult read = co_await secrets->get(vaultName());
    if (!self)
        co_return false;
    if (!read) {
        logEvent(u"vaultUnreadable"_s, LogLevel::warn, {{u"error"_s, toString(read.error())}});
        scheduleVaultRetry();
        co_return false;
    }
    AccountVault loaded;
    if (read->has_value()) {
        const QString text = **read;
        if (auto decoded = AccountVault::fromJson(text.toUtf8())) {
            loaded = std::move(*decoded);
        } else {
            // Damaged: keep the stored text once before anything may replace it. A copy kept earlier is
            // never overwritten; when no copy can be made the vault stays unread, so nothing is written over it.
            const SecretStore::ReadResult backup = co_await secrets->get(vaultBackupName());
            if (!self)
                co_return false;
            bool kept = backup.has_value();
            if (kept && !backup->has_value()) {
                const SecretStore::Result copied = co_await secrets->set(text, vaultBackupName());
                if (!self)
                    co_return false;
                kept = copied.has_value();
            }
            if (!kept) {
                logEvent(u"vaultUnreadable"_s, LogLevel::warn, {{u"error"_s, u"backupFailed"_s}});
                scheduleVaultRetry();
                co_return false;
            }
            logEvent(u"vaultDamaged"_s, LogLevel::warn, {{u"bytes"_s, QString::number(text.toUtf8().size())}});
        }
    }
    // What was refused while the vault was unread is only a sign-out, which finishVaultLoad applies.
    m_vault = std::move(loaded);
    m_vaultReadable = true;
    m_vaultDirty = false;
    finishVaultLoad();
    emit sessionStateChanged();
    co_return true;
}

QCoro::Task<void> AccountService::whenVaultLoaded()
{
    std::shared_ptr<SharedTask<bool>> loading = m_loading;
    if (loading && !loading->isDone()) {
        const bool readable = co_await loading->result();
        Q_UNUSED(readable);
    }
}

void AccountService::saveVault()
{
    if (!m_vaultReadable) {
        m_vaultDirty = true;
        return;
    }
    ++m_savesInFlight;
    persistVault(m_vault.toJson(), ++m_saveSerial);
}

QCoro::Task<void> AccountService::persistVault(QByteArray json, quint64 serial)
{
    QPointer<AccountService> self(this);
    const std::shared_ptr<SecretStore> secrets = m_store.sharedSecrets();
    // Calls on one store are answered in order, so the newest save is the one that lands last.
    const SecretStore::Result stored = co_await secrets->set(QString::fromUtf8(json), vaultName());
    if (!self)
        co_return;
    --m_savesInFlight;
    if (serial != m_saveSerial)
        co_return; // a newer save decides
    m_vaultDirty = !stored.has_value();
    if (m_vaultDirty) {
        logEvent(u"vaultSaveFailed"_s, LogLevel::warn, {{u"error"_s, toString(stored.error())}});
        scheduleVaultRetry();
    }
}

void AccountService::scheduleVaultRetry()
{
    if (!m_vaultRetry.isActive())
        m_vaultRetry.start(m_timing.vaultRetryInterval);
}

QCoro::Task<void> AccountService::retryVault()
{
    if (!m_config)
        co_return;
    if (!m_vaultReadable)
        startVaultLoad();
    else if (m_vaultDirty)
        saveVault();
    co_await whenVaultLoaded();
}

void AccountService::finishVaultLoad()
{
    if (m_signOutPending) {
        m_signOutPending = false;
        if (m_vault.session) {
            m_vault.session.reset();
            saveVault();
        }
    }
    if (m_client && m_client->tokens() != m_vault.session)
        m_client->updateTokens(m_vault.session);
    setUserId(m_vault.session ? std::optional<QString>(m_vault.session->userId) : std::nullopt);
}

// ---- session ----

void AccountService::applySession(const std::optional<SessionTokens>& tokens)
{
    m_vault.session = tokens;
    if (tokens && !m_vault.secrets.contains(tokens->userId)) {
        // Without random bytes no secret is made; the next application of a session tries again.
        if (const auto bytes = crypto::randomBytes(32))
            m_vault.secrets.insert(tokens->userId, QString::fromLatin1(bytes->toBase64()));
        else
            logEvent(u"secretUnavailable"_s, LogLevel::error);
    }
    saveVault();
    setUserId(tokens ? std::optional<QString>(tokens->userId) : std::nullopt);
}

std::optional<QString> AccountService::userSecret() const
{
    if (!m_userId)
        return std::nullopt;
    const auto it = m_vault.secrets.constFind(*m_userId);
    if (it == m_vault.secrets.cend())
        return std::nullopt;
    return *it;
}

namespace {

std::optional<QByteArray> decodedSalt(const std::optional<QString>& secret)
{
    if (!secret)
        return std::nullopt;
    const QByteArray ascii = secret->toLatin1();
    if (QString::fromLatin1(ascii) != *secret)
        return std::nullopt;
    auto decoded = QByteArray::fromBase64Encoding(ascii, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

} // namespace

std::unique_ptr<RelayMomentService> AccountService::momentService() const
{
    const auto salt = decodedSalt(userSecret());
    if (!m_client || !salt)
        return nullptr;
    return std::make_unique<RelayMomentService>(m_client.get(), *salt);
}

std::unique_ptr<RelayBackend> AccountService::relayBackend() const
{
    const auto salt = decodedSalt(userSecret());
    if (!m_client || !salt)
        return nullptr;
    return std::make_unique<RelayBackend>(m_client.get(), *salt);
}

// ---- version gate ----

void AccountService::applyRequiredVersion(const std::optional<QString>& minimum)
{
    std::optional<QString> required;
    if (minimum && isOlderVersion(m_appVersion, *minimum))
        required = minimum;
    if (required)
        m_defaults.setValue(requiredVersionKey(), *required);
    else
        m_defaults.removeValue(requiredVersionKey());
    if (required == m_requiredVersion)
        return;
    logEvent(u"upgradeRequirement"_s, LogLevel::info, {{u"blocked"_s, required ? u"true"_s : u"false"_s}});
    m_requiredVersion = required;
    emit requiredVersionChanged();
}

QCoro::Task<void> AccountService::refreshMeta()
{
    if (!m_client)
        co_return;
    QPointer<AccountService> self(this);
    const BackendResult reply = co_await m_client->sendUnauthenticated("GET", u"v1/meta"_s);
    if (!self || !reply || reply->status != 200)
        co_return;
    const QJsonDocument document = QJsonDocument::fromJson(reply->body);
    if (!document.isObject())
        co_return;
    const QJsonValue minimum = document.object().value("min_app_version"_L1);
    if (minimum.isString())
        applyRequiredVersion(minimum.toString());
    else if (minimum.isUndefined() || minimum.isNull())
        applyRequiredVersion(std::nullopt);
}

// ---- sign-out and deletion ----

QCoro::Task<void> AccountService::signOut()
{
    // Whatever sign-in is still under way belongs to before this sign-out.
    ++m_sessionGeneration;
    QPointer<AccountService> self(this);
    if (m_client) {
        const BackendResult ignored =
            co_await m_client->sendAuthorized("POST", u"v1/auth/logout"_s, std::nullopt, m_timing.accountTimeout);
        Q_UNUSED(ignored);
        if (!self)
            co_return;
    }
    if (m_client)
        m_client->updateTokens(std::nullopt);
    if (!m_vaultReadable)
        m_signOutPending = true;
    applySession(std::nullopt);
}

QCoro::Task<AccountService::Deletion> AccountService::deleteAccount()
{
    if (!m_client || !m_userId)
        co_return Deletion::notSignedIn;
    const QString user = *m_userId;
    QPointer<AccountService> self(this);
    const BackendResult reply =
        co_await m_client->sendAuthorized("DELETE", u"v1/account"_s, std::nullopt, m_timing.accountTimeout);
    if (!self)
        co_return Deletion::failed;
    if (reply && reply->status == 204) {
        ++m_sessionGeneration;
        m_vault.secrets.remove(user);
        m_client->updateTokens(std::nullopt);
        applySession(std::nullopt);
        co_return Deletion::deleted;
    }
    setErrorMessage(deletionFailedText());
    co_return Deletion::failed;
}

// ---- sign-in ----

std::optional<QUrl> AccountService::authorizeURL(const QUrl& endpoint, const QString& appId, const OIDCRequest& request)
{
    if (!endpoint.isValid() || endpoint.isRelative())
        return std::nullopt;
    const QList<std::pair<QString, QString>> items{
        {u"client_id"_s, appId},
        {u"redirect_uri"_s, redirectURI()},
        {u"response_type"_s, u"code"_s},
        {u"scope"_s, scope()},
        {u"code_challenge"_s, request.challenge},
        {u"code_challenge_method"_s, u"S256"_s},
        {u"state"_s, request.state},
        {u"nonce"_s, request.nonce},
    };
    QByteArray query;
    for (const auto& [name, value] : items) {
        if (!query.isEmpty())
            query.append('&');
        // As a URL query is encoded: ":" and "/" stay, every delimiter inside a value is escaped.
        query.append(QUrl::toPercentEncoding(name, ":/"));
        query.append('=');
        query.append(QUrl::toPercentEncoding(value, ":/"));
    }
    QUrl url = endpoint;
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

QByteArray AccountService::tokenRequestBody(const QString& appId, const QString& code, const QString& verifier)
{
    return formUrlEncode({
        {u"grant_type"_s, u"authorization_code"_s},
        {u"client_id"_s, appId},
        {u"code"_s, code},
        {u"redirect_uri"_s, redirectURI()},
        {u"code_verifier"_s, verifier},
    });
}

QCoro::Task<void> AccountService::signIn()
{
    if (!m_config || !m_config->isAuthingConfigured()) {
        setErrorMessage(notConfiguredText());
        co_return;
    }
    // One flow at a time: a second click waits for the sign-in already under way.
    std::shared_ptr<SharedTask<bool>> flight = m_signInFlight;
    if (!flight || flight->isDone()) {
        flight = std::make_shared<SharedTask<bool>>(runSignIn());
        if (!flight->isDone())
            m_signInFlight = flight;
    }
    const bool signedIn = co_await flight->result();
    Q_UNUSED(signedIn);
}

bool AccountService::fail(const Failure& failure)
{
    if (!failure.isCancelled()) {
        // The next attempt asks the provider afresh: its configuration may be what failed.
        m_discovery.reset();
        logEvent(u"loginFailed"_s, LogLevel::warn, {{u"reason"_s, failure.reason}});
        setErrorMessage(signInFailedText());
    }
    setBusy(false);
    return false;
}

QCoro::Task<bool> AccountService::runSignIn()
{
    QPointer<AccountService> self(this);
    const quint64 generation = m_sessionGeneration;
    const QUrl issuer = *m_config->authingIssuer;
    const QString appId = *m_config->authingAppId;
    std::shared_ptr<WebAuthenticator> authenticator = m_authenticator;
    setErrorMessage(std::nullopt);
    setBusy(true);

    // A session could not be stored over a vault that was not read: read it first.
    if (!m_vaultReadable) {
        co_await retryVault();
        if (!self)
            co_return false;
    }
    if (!m_vaultReadable)
        co_return fail({.reason = u"SecretStoreError"_s});

    const QDateTime preparedAt = m_preparedAt;
    std::optional<PreparedSignIn> prepared = takePreparedSignIn();
    if (prepared && preparedAt.msecsTo(m_clock.now()) >= m_timing.preparedLifetime.count()) {
        // Its expiry was due (the timer may have slept with the machine): the page is stale.
        authenticator->discardPrepared();
        prepared.reset();
    }
    if (!prepared) {
        Result<PreparedSignIn> fresh = co_await prepareSignIn(issuer, appId);
        if (!self)
            co_return false;
        if (!fresh)
            co_return fail(fresh.error());
        prepared = std::move(*fresh);
    }

    const WebAuthenticator::Result callback = co_await authenticator->authenticate(prepared->url, callbackScheme());
    if (!self)
        co_return false;
    if (!callback)
        co_return fail(accountFailure(callback.error()));

    const auto code = prepared->request.parseCallback(*callback);
    if (!code)
        co_return fail({.reason = u"CallbackError"_s});

    const Result<QString> idToken = co_await exchangeCode(*code, prepared->discovery, prepared->request, appId);
    if (!self)
        co_return false;
    if (!idToken)
        co_return fail(idToken.error());

    if (!prepared->request.verifyNonce(*idToken)) {
        logEvent(u"nonceMismatch"_s, LogLevel::warn);
        co_return fail(accountFailure(AccountError::invalidToken));
    }

    const Result<void> exchanged = co_await exchangeIdToken(*idToken, generation);
    if (!self)
        co_return false;
    if (!exchanged)
        co_return fail(exchanged.error());
    setBusy(false);
    co_return true;
}

QCoro::Task<AccountService::Result<AccountService::PreparedSignIn>> AccountService::prepareSignIn(QUrl issuer,
                                                                                                  QString appId)
{
    QPointer<AccountService> self(this);
    OIDCDiscovery discovery;
    if (m_discovery) {
        discovery = *m_discovery;
    } else {
        const Result<OIDCDiscovery> fetched = co_await fetchDiscovery(issuer);
        if (!self)
            co_return std::unexpected(accountFailure(AccountError::cancelled));
        if (!fetched)
            co_return std::unexpected(fetched.error());
        discovery = *fetched;
        m_discovery = discovery;
    }
    const auto request = OIDCRequest::create();
    if (!request)
        co_return std::unexpected(accountFailure(AccountError::loginFailed));
    const auto url = authorizeURL(discovery.authorizationEndpoint, appId, *request);
    if (!url)
        co_return std::unexpected(accountFailure(AccountError::loginFailed));
    PreparedSignIn result{.discovery = discovery, .request = *request, .url = *url};
    co_return result;
}

QCoro::Task<AccountService::Result<OIDCDiscovery>> AccountService::fetchDiscovery(QUrl issuer)
{
    // The verifier and the code go where the document points, so it must come from an address that
    // cannot be tampered with on the way.
    if (!BackendConfig::isSecureOrLoopback(issuer))
        co_return std::unexpected(accountFailure(AccountError::loginFailed));
    QString path = issuer.path();
    if (!path.endsWith(u'/'))
        path += u'/';
    QUrl url = issuer;
    url.setPath(path + u".well-known/openid-configuration"_s);
    QNetworkRequest request(url);
    const HttpExchange reply = co_await exchangeWith(m_network, request, "GET", std::nullopt, m_timing.accountTimeout);
    if (reply.transportFailed)
        co_return std::unexpected(Failure{.reason = u"NetworkError"_s});
    if (reply.tooLarge)
        co_return std::unexpected(Failure{.reason = u"DecodingError"_s});
    if (reply.status != 200)
        co_return std::unexpected(accountFailure(AccountError::loginFailed));
    auto discovery = OIDCDiscovery::fromJson(reply.body);
    if (!discovery)
        co_return std::unexpected(Failure{.reason = u"DecodingError"_s});
    OIDCDiscovery result = *discovery;
    co_return result;
}

QCoro::Task<AccountService::Result<QString>> AccountService::exchangeCode(QString code, OIDCDiscovery discovery,
                                                                          OIDCRequest request, QString appId)
{
    QPointer<AccountService> self(this);
    QNetworkRequest post(discovery.tokenEndpoint);
    post.setHeader(QNetworkRequest::ContentTypeHeader, u"application/x-www-form-urlencoded"_s);
    const HttpExchange reply = co_await exchangeWith(
        m_network, post, "POST", tokenRequestBody(appId, code, request.verifier), m_timing.accountTimeout);
    if (!self)
        co_return std::unexpected(accountFailure(AccountError::cancelled));
    if (reply.transportFailed)
        co_return std::unexpected(Failure{.reason = u"NetworkError"_s});
    if (reply.status == 200) {
        const QJsonDocument document = QJsonDocument::fromJson(reply.body);
        const QJsonValue idToken = document.isObject() ? document.object().value("id_token"_L1) : QJsonValue();
        if (idToken.isString()) {
            QString token = idToken.toString();
            co_return token;
        }
    }
    logEvent(u"tokenEndpointFailed"_s, LogLevel::warn,
             {{u"status"_s, QString::number(reply.status)}, {u"error"_s, errorCode(reply.body)}});
    co_return std::unexpected(accountFailure(AccountError::loginFailed));
}

QCoro::Task<AccountService::Result<void>> AccountService::exchangeIdToken(QString idToken, quint64 sessionGeneration)
{
    if (!m_client)
        co_return std::unexpected(accountFailure(AccountError::notConfigured));
    QPointer<AccountService> self(this);
    const QByteArray body =
        QJsonDocument(
            QJsonObject{{u"id_token"_s, idToken}, {u"device_id"_s, m_deviceId}, {u"device_name"_s, m_deviceName}})
            .toJson(QJsonDocument::Compact);
    const BackendResult reply = co_await m_client->sendUnauthenticated("POST", u"v1/auth/exchange"_s, body);
    if (!self)
        co_return std::unexpected(accountFailure(AccountError::cancelled));
    if (!reply)
        co_return std::unexpected(Failure{.reason = u"BackendError"_s});
    if (reply->status != 200) {
        logEvent(u"exchangeFailed"_s, LogLevel::warn,
                 {{u"status"_s, QString::number(reply->status)}, {u"error"_s, errorCode(reply->body)}});
        co_return std::unexpected(accountFailure(AccountError::loginFailed));
    }
    const auto auth = AuthResponse::fromJson(reply->body);
    if (!auth || !auth->userId || auth->userId->isEmpty())
        co_return std::unexpected(accountFailure(AccountError::loginFailed));
    // Signed out while the exchange ran: the user asked to be signed out, so this session is not kept.
    if (sessionGeneration != m_sessionGeneration)
        co_return std::unexpected(accountFailure(AccountError::cancelled));
    const SessionTokens tokens{*auth->userId, auth->accessToken, auth->refreshToken};
    logEvent(u"signedIn"_s, LogLevel::info, {{u"isNew"_s, auth->isNew.value_or(false) ? u"true"_s : u"false"_s}});
    setErrorMessage(std::nullopt);
    m_client->updateTokens(tokens);
    applySession(tokens);
    co_return {};
}

QCoro::Task<void> AccountService::preloadSignIn()
{
    if (!m_store.settings().consentAt || m_userId || m_isBusy || m_prepared || !m_config ||
        !m_config->isAuthingConfigured() || !m_vaultReadable)
        co_return;
    QPointer<AccountService> self(this);
    const quint64 generation = ++m_prepareGeneration;
    std::shared_ptr<WebAuthenticator> authenticator = m_authenticator;
    Result<PreparedSignIn> result = co_await prepareSignIn(*m_config->authingIssuer, *m_config->authingAppId);
    if (!self || !result || generation != m_prepareGeneration)
        co_return;
    m_prepared = std::move(*result);
    m_preparedAt = m_clock.now();
    authenticator->prepare(m_prepared->url, callbackScheme());
    m_preparedExpiry.start(m_timing.preparedLifetime);
}

std::optional<AccountService::PreparedSignIn> AccountService::takePreparedSignIn()
{
    ++m_prepareGeneration;
    m_preparedExpiry.stop();
    return std::exchange(m_prepared, std::nullopt);
}

void AccountService::expirePrepared()
{
    takePreparedSignIn();
    m_authenticator->discardPrepared();
}

// ---- published state ----

void AccountService::setUserId(const std::optional<QString>& value)
{
    if (m_userId == value)
        return;
    m_userId = value;
    emit userIdChanged();
    emit sessionStateChanged();
}

void AccountService::setBusy(bool value)
{
    if (m_isBusy == value)
        return;
    m_isBusy = value;
    emit isBusyChanged();
}

void AccountService::setErrorMessage(const std::optional<QString>& value)
{
    if (m_errorMessage == value)
        return;
    m_errorMessage = value;
    emit errorMessageChanged();
}

void AccountService::logEvent(const QString& name, LogLevel level, const QMap<QString, QString>& fields)
{
    m_log.log(kCategory, name, {.level = level, .fields = fields});
}

} // namespace wexora
