// Sign-in end to end: the real provider (oidc-provider on loopback), the login window in the real browser
// engine, the backend on the loopback server, the vault in a real keyring on a private bus.
#include "OidcPeer.h"
#include "doubles/ManualClock.h"
#include "support/PrivateKeyring.h"

#include "account/AccountService.h"
#include "account/WindowWebAuthenticator.h"
#include "backend/BackendClient.h"
#include "base/LogEvent.h"
#include "doubles/MemoryPreferences.h"
#include "platform/AppPaths.h"
#include "platform/Clock.h"
#include "platform/SecretServiceKeychain.h"
#include "platform/SystemLog.h"
#include "stores/EventLogger.h"
#include "stores/InMemorySecretStore.h"
#include "stores/KeychainSecretStore.h"
#include "stores/ShieldStore.h"
#include "support/LoggedEvents.h"
#include "support/LoopbackHttpServer.h"
#include "support/RunTask.h"
#include "support/TempDir.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTimer>
#include <QtCore/QUrlQuery>
#include <QtNetwork/QNetworkAccessManager>
#include <QtWebEngineCore/QWebEnginePage>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

namespace wexora {
namespace {

constexpr std::chrono::seconds kSignInTimeout{90};

QJsonObject jwtPayload(const QString& token)
{
    const QStringList parts = token.split(u'.');
    if (parts.size() != 3)
        return {};
    return QJsonDocument::fromJson(QByteArray::fromBase64(parts.at(1).toLatin1(), QByteArray::Base64UrlEncoding))
        .object();
}

// Plays the user at the provider's own pages: signs in on the login form and continues on the consent
// form, or closes the window once the login form shows.
class ProviderUser : public QObject {
public:
    enum class Mode { signIn, closeWindow };

    ProviderUser(WindowWebAuthenticator& authenticator, Mode mode) : m_authenticator(authenticator), m_mode(mode)
    {
        connect(&m_timer, &QTimer::timeout, this, &ProviderUser::step);
        m_timer.start(250);
    }

    QStringList steps;

private:
    void step()
    {
        LoginWindowController* window = m_authenticator.current();
        // A person acts once the page shows something to use, when the cover has gone.
        if (!window || !window->page() || window->isOverlayShown())
            return;
        QPointer<ProviderUser> self(this);
        QPointer<LoginWindowController> target(window);
        window->page()->runJavaScript(
            QStringLiteral(R"((() => {
  if (window.__wexoraDone) return '';
  const login = document.querySelector('input[name=login]');
  if (login) {
    if (%1) return 'close';
    window.__wexoraDone = true;
    login.value = 'alice';
    document.querySelector('input[name=password]').value = 'any-password';
    login.form.submit();
    return 'login';
  }
  const next = document.querySelector('form button[type=submit]');
  if (next && location.pathname.startsWith('/interaction/')) {
    window.__wexoraDone = true;
    next.click();
    return 'consent';
  }
  return '';
})())")
                .arg(m_mode == Mode::closeWindow ? QStringLiteral("true") : QStringLiteral("false")),
            [self, target](const QVariant& result) {
                if (!self)
                    return;
                const QString step = result.toString();
                if (step.isEmpty())
                    return;
                self->steps.append(step);
                if (step == QStringLiteral("close") && target) {
                    // What the user sees at that moment, for a person to look at.
                    QDir().mkpath(QStringLiteral("renders"));
                    target->window()->grab().save(QStringLiteral("renders/provider-login.png"));
                    target->window()->close();
                }
            });
    }

    WindowWebAuthenticator& m_authenticator;
    Mode m_mode;
    QTimer m_timer;
};

// The real window with a hand on the wire: it can alter the authorize URL before the window loads it and
// the callback before the sign-in reads it, as an attacker in between would.
class TamperingAuthenticator final : public WebAuthenticator {
public:
    explicit TamperingAuthenticator(WindowWebAuthenticator& window) : m_window(window) {}

    QCoro::Task<Result> authenticate(QUrl url, QString callbackScheme) override
    {
        if (onAuthorize)
            url = onAuthorize(url);
        Result result = co_await m_window.authenticate(url, callbackScheme);
        if (result)
            lastCallback = *result;
        if (result && onCallback)
            result = onCallback(*result);
        co_return result;
    }
    void prepare(const QUrl& url, const QString& scheme) override { m_window.prepare(url, scheme); }
    void discardPrepared() override { m_window.discardPrepared(); }

    std::function<QUrl(const QUrl&)> onAuthorize;
    std::function<QUrl(const QUrl&)> onCallback;
    QUrl lastCallback;

private:
    WindowWebAuthenticator& m_window;
};

QUrl withQueryItem(const QUrl& url, const QString& name, const QString& value)
{
    QUrlQuery query(url);
    query.removeAllQueryItems(name);
    query.addQueryItem(name, value);
    QUrl result = url;
    result.setQuery(query);
    return result;
}

class SignInEndToEndTest : public ::testing::Test {
public:
    static void SetUpTestSuite() { m_peer = std::make_unique<OidcPeer>(); }
    static void TearDownTestSuite()
    {
        m_peer.reset();
        PrivateKeyring::stop();
    }

protected:
    SignInEndToEndTest()
    {
        backend.handle("POST", "/v1/auth/exchange", [this](const RecordedRequest& request) {
            const QString idToken = QJsonDocument::fromJson(request.body).object().value("id_token").toString();
            exchangedTokens.append(idToken);
            const QString subject = jwtPayload(idToken).value("sub").toString();
            return ScriptedResponse::json(200,
                                          QJsonDocument(QJsonObject{{"access_token", "backend-access-" + subject},
                                                                    {"refresh_token", "backend-refresh-" + subject},
                                                                    {"user_id", subject},
                                                                    {"is_new", true}})
                                              .toJson(QJsonDocument::Compact));
        });
        backend.respond("POST", "/v1/auth/logout", ScriptedResponse::answer(204));
    }

    void SetUp() override
    {
        if (!m_peer->error().empty())
            FAIL() << m_peer->error();
    }

    BackendConfig config(const QUrl& issuer) const
    {
        return BackendConfig{
            .baseURL = backend.baseUrl(), .authingIssuer = issuer, .authingAppId = OidcPeer::clientId()};
    }
    BackendConfig config() const { return config(m_peer->issuer()); }

    std::unique_ptr<ShieldStore> makeStore(std::shared_ptr<SecretStore> secrets)
    {
        return std::make_unique<ShieldStore>(prefs, std::move(secrets), QSet<ChatSource>{},
                                             ShieldStore::Environment{.log = &log});
    }
    std::unique_ptr<AccountService> makeService(ShieldStore& store, std::shared_ptr<WebAuthenticator> authenticator,
                                                std::optional<BackendConfig> configuration)
    {
        AccountTiming timing{.accountTimeout = std::chrono::milliseconds(15'000)};
        return std::make_unique<AccountService>(store, std::move(configuration), &network, std::move(authenticator),
                                                QStringLiteral("device-e2e"), QStringLiteral("测试机"),
                                                QStringLiteral("1.0"), prefs, log, clock, timing);
    }

    std::optional<LogEvent> lastEvent(const QString& name) { return lastLoggedEvent(log, name); }
    QString everythingLogged()
    {
        log.flush();
        QFile file(log.filePath());
        QString text = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        for (const auto& entry : systemLog.entries())
            text += entry.message + u'\n';
        return text;
    }

    static inline std::unique_ptr<OidcPeer> m_peer;
    TempDir dir;
    FixedAppPaths paths{dir.path()};
    ManualClock clock;
    CapturingSystemLog systemLog;
    EventLogger log{paths, systemLog, clock};
    MemoryPreferences prefs;
    LoopbackHttpServer backend;
    QNetworkAccessManager network;
    QStringList exchangedTokens;
    std::shared_ptr<WindowWebAuthenticator> window =
        std::make_shared<WindowWebAuthenticator>(SystemClock::shared(), [](const QUrl&) {});
};

TEST_F(SignInEndToEndTest, SignsInThroughTheProvidersOwnPagesIntoARealKeyring)
{
    const std::string keyring = PrivateKeyring::start();
    ASSERT_TRUE(keyring.empty()) << keyring;
    SecretServiceKeychain keychain(10000);
    const QString service = QStringLiteral("com.wexora.test.account.%1").arg(QCoreApplication::applicationPid());
    auto store = makeStore(std::make_shared<KeychainSecretStore>(keychain, service, &log));
    auto tampering = std::make_shared<TamperingAuthenticator>(*window);
    auto account = makeService(*store, tampering, config());
    ASSERT_TRUE(runTask(account->whenVaultLoaded()));
    EXPECT_EQ(account->sessionState(), AccountService::SessionState::signedOut);

    // Discovery is the provider's real document.
    const auto prepared = runTask(account->prepareSignIn(m_peer->issuer(), OidcPeer::clientId()));
    ASSERT_TRUE(prepared && prepared->has_value());
    EXPECT_EQ((*prepared)->discovery.authorizationEndpoint.host(), "127.0.0.1");
    EXPECT_EQ((*prepared)->discovery.tokenEndpoint.port(), m_peer->issuer().port());

    ProviderUser user(*window, ProviderUser::Mode::signIn);
    ASSERT_TRUE(runTask(account->signIn(), kSignInTimeout));
    EXPECT_EQ(user.steps, (QStringList{"login", "consent"}));
    ASSERT_EQ(account->userId(), QStringLiteral("alice")) << account->errorMessage().value_or("").toStdString();
    EXPECT_FALSE(account->isBusy());
    EXPECT_FALSE(account->errorMessage());

    // The backend got the provider's ID token, issued to this client, with this attempt's nonce.
    ASSERT_EQ(exchangedTokens.size(), 1);
    const QJsonObject claims = jwtPayload(exchangedTokens.first());
    EXPECT_EQ(claims.value("aud").toString(), OidcPeer::clientId());
    EXPECT_EQ(claims.value("iss").toString(), m_peer->issuer().toString());
    EXPECT_EQ(claims.value("nonce").toString().size(), 43);

    // A new service over the same keyring reads the session and the secret back.
    const QString secret = *account->userSecret();
    ASSERT_TRUE(waitUntil([&] { return account->isVaultSaved(); }, std::chrono::seconds(20)));
    account.reset();
    auto store2 = makeStore(std::make_shared<KeychainSecretStore>(keychain, service, &log));
    auto again = makeService(*store2, window, config());
    ASSERT_TRUE(runTask(again->whenVaultLoaded()));
    EXPECT_EQ(again->userId(), QStringLiteral("alice"));
    EXPECT_EQ(again->userSecret(), secret);
    EXPECT_EQ(again->client()->tokens()->accessToken, "backend-access-alice");

    // Sign-out clears the tokens and keeps the secret, in the keyring too.
    ASSERT_TRUE(runTask(again->signOut()));
    ASSERT_TRUE(waitUntil([&] { return again->isVaultSaved(); }, std::chrono::seconds(20)));
    EXPECT_EQ(backend.requestsTo("POST", "/v1/auth/logout").first().header("Authorization"),
              "Bearer backend-access-alice");
    auto store3 = makeStore(std::make_shared<KeychainSecretStore>(keychain, service, &log));
    auto third = makeService(*store3, window, config());
    ASSERT_TRUE(runTask(third->whenVaultLoaded()));
    EXPECT_EQ(third->sessionState(), AccountService::SessionState::signedOut);
    EXPECT_FALSE(third->userId());
    EXPECT_EQ(third->vault().secrets.value("alice"), secret);

    // Nothing secret in any log line or event.
    const QUrlQuery callback(tampering->lastCallback);
    const QString logged = everythingLogged();
    EXPECT_TRUE(logged.contains("signedIn"));
    for (const QString& value :
         {callback.queryItemValue("code"), callback.queryItemValue("state"), exchangedTokens.first(),
          QStringLiteral("backend-access-alice"), QStringLiteral("backend-refresh-alice"), secret}) {
        ASSERT_FALSE(value.isEmpty());
        EXPECT_FALSE(logged.contains(value)) << value.toStdString();
    }
}

TEST_F(SignInEndToEndTest, ALockedKeyringIsNeverWrittenOverAndIsReadOnceUnlocked)
{
    const std::string keyring = PrivateKeyring::start();
    ASSERT_TRUE(keyring.empty()) << keyring;
    SecretServiceKeychain keychain(10000);
    const QString service = QStringLiteral("com.wexora.test.locked.%1").arg(QCoreApplication::applicationPid());
    const QString stored = QStringLiteral(
        R"({"secrets":{"bob":"AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8="},"session":{"accessToken":"a","refreshToken":"r","userId":"bob"}})");
    {
        KeychainSecretStore direct(keychain, service);
        ASSERT_TRUE(runTask(direct.set(stored, AccountService::vaultName()))
                        .value_or(std::unexpected(SecretStoreError::unavailable)));
    }
    ASSERT_EQ(PrivateKeyring::lock(), "");
    auto store = makeStore(std::make_shared<KeychainSecretStore>(keychain, service, &log));
    auto account = makeService(*store, window, config());
    ASSERT_TRUE(runTask(account->whenVaultLoaded(), std::chrono::seconds(30)));
    EXPECT_EQ(account->sessionState(), AccountService::SessionState::unknown);
    EXPECT_FALSE(account->userId());
    EXPECT_TRUE(lastEvent("vaultUnreadable"));

    // A sign-in cannot land over it; it fails before any window opens.
    ASSERT_TRUE(runTask(account->signIn(), std::chrono::seconds(30)));
    EXPECT_EQ(account->errorMessage(), AccountService::signInFailedText());
    EXPECT_EQ(window->current(), nullptr);

    ASSERT_EQ(PrivateKeyring::unlock(), "");
    ASSERT_TRUE(runTask(account->retryVault(), std::chrono::seconds(30)));
    EXPECT_EQ(account->sessionState(), AccountService::SessionState::signedIn);
    EXPECT_EQ(account->userId(), QStringLiteral("bob"));
    EXPECT_EQ(account->userSecret(), QStringLiteral("AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8="));
    KeychainSecretStore direct(keychain, service);
    EXPECT_EQ(runTask(direct.get(AccountService::vaultName()))->value_or(std::nullopt), stored);
}

TEST_F(SignInEndToEndTest, TheProviderChecksTheVerifierAndRefusesAReplayedCode)
{
    auto store = makeStore(std::make_shared<InMemorySecretStore>());
    auto account = makeService(*store, window, config());
    const auto prepared = runTask(account->prepareSignIn(m_peer->issuer(), OidcPeer::clientId()));
    ASSERT_TRUE(prepared && prepared->has_value());
    const AccountService::PreparedSignIn& signIn = **prepared;

    ProviderUser user(*window, ProviderUser::Mode::signIn);
    const auto callback = runTask(window->authenticate(signIn.url, "quendlewarrow"), kSignInTimeout);
    ASSERT_TRUE(callback && callback->has_value());
    const auto code = signIn.request.parseCallback(**callback);
    ASSERT_TRUE(code);

    OIDCRequest wrong = signIn.request;
    wrong.verifier = QStringLiteral("a-verifier-that-does-not-match-the-challenge-0000");
    const auto refused = runTask(account->exchangeCode(*code, signIn.discovery, wrong, OidcPeer::clientId()));
    ASSERT_TRUE(refused);
    EXPECT_FALSE(refused->has_value());
    EXPECT_EQ(lastEvent("tokenEndpointFailed")->fields.value("error"), "invalid_grant");
    EXPECT_EQ(lastEvent("tokenEndpointFailed")->fields.value("status"), "400");

    const auto accepted = runTask(account->exchangeCode(*code, signIn.discovery, signIn.request, OidcPeer::clientId()));
    ASSERT_TRUE(accepted && accepted->has_value());
    EXPECT_TRUE(signIn.request.verifyNonce(**accepted));

    const auto replayed = runTask(account->exchangeCode(*code, signIn.discovery, signIn.request, OidcPeer::clientId()));
    ASSERT_TRUE(replayed);
    EXPECT_FALSE(replayed->has_value());
    EXPECT_EQ(lastEvent("tokenEndpointFailed")->fields.value("error"), "invalid_grant");
}

TEST_F(SignInEndToEndTest, TamperedStateAndSwappedNonceAreCaught)
{
    struct Case {
        const char* name;
        std::function<void(TamperingAuthenticator&)> tamper;
        QString reason;
        bool nonceEvent;
    };
    const QList<Case> cases{
        {"state",
         [](TamperingAuthenticator& t) {
             t.onCallback = [](const QUrl& url) { return withQueryItem(url, "state", "forged"); };
         },
         "CallbackError", false},
        {"nonce",
         [](TamperingAuthenticator& t) {
             t.onAuthorize = [](const QUrl& url) { return withQueryItem(url, "nonce", "a-nonce-someone-else-chose"); };
         },
         "AccountError", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto tampering = std::make_shared<TamperingAuthenticator>(*window);
        c.tamper(*tampering);
        auto store = makeStore(std::make_shared<InMemorySecretStore>());
        auto account = makeService(*store, tampering, config());
        ProviderUser user(*window, ProviderUser::Mode::signIn);
        ASSERT_TRUE(runTask(account->signIn(), kSignInTimeout));
        EXPECT_FALSE(account->userId());
        EXPECT_FALSE(account->isBusy());
        EXPECT_EQ(account->errorMessage(), AccountService::signInFailedText());
        EXPECT_EQ(lastEvent("loginFailed")->fields.value("reason"), c.reason);
        EXPECT_EQ(lastEvent("nonceMismatch").has_value(), c.nonceEvent);
        EXPECT_TRUE(exchangedTokens.isEmpty());
    }
}

TEST_F(SignInEndToEndTest, AProviderThatIsDownFailsTheSignIn)
{
    const RefusingPort refusing;
    auto store = makeStore(std::make_shared<InMemorySecretStore>());
    auto account = makeService(*store, window, config(refusing.url(QString())));
    ASSERT_TRUE(runTask(account->signIn(), kSignInTimeout));
    EXPECT_FALSE(account->isBusy());
    EXPECT_EQ(account->errorMessage(), AccountService::signInFailedText());
    EXPECT_EQ(lastEvent("loginFailed")->fields.value("reason"), "NetworkError");
    EXPECT_EQ(window->current(), nullptr);
}

TEST_F(SignInEndToEndTest, ClosingTheWindowCancelsWithoutAFailure)
{
    auto store = makeStore(std::make_shared<InMemorySecretStore>());
    auto account = makeService(*store, window, config());
    ProviderUser user(*window, ProviderUser::Mode::closeWindow);
    ASSERT_TRUE(runTask(account->signIn(), kSignInTimeout));
    EXPECT_EQ(user.steps, QStringList{"close"});
    EXPECT_FALSE(account->userId());
    EXPECT_FALSE(account->isBusy());
    EXPECT_FALSE(account->errorMessage());
    EXPECT_FALSE(lastEvent("loginFailed"));
    EXPECT_TRUE(account->cachedDiscovery());
}

} // namespace
} // namespace wexora
