// The sign-in flow with a scripted login window, against a provider and backend on the loopback server.
#include "AccountFixture.h"

#include "backend/BackendClient.h"
#include "backend/OpenIDConnect.h"
#include "support/RunTask.h"

namespace wexora {
namespace {

using SignInFlowTest = AccountFixture;

QUrlQuery formOf(const RecordedRequest& request)
{
    return QUrlQuery(QString::fromLatin1(request.body));
}

TEST_F(SignInFlowTest, ASignInRunsDiscoveryWindowTokenAndExchangeAndStoresTheSession)
{
    auto service = makeService();
    QList<bool> busy;
    QObject::connect(service.get(), &AccountService::isBusyChanged, [&] { busy.append(service->isBusy()); });
    ASSERT_TRUE(runTask(service->signIn()));

    EXPECT_EQ(service->userId(), QStringLiteral("user-1"));
    EXPECT_EQ(busy, (QList<bool>{true, false}));
    EXPECT_FALSE(service->errorMessage());
    ASSERT_EQ(authenticator->authenticated.size(), 1);
    EXPECT_EQ(authenticator->schemes.first(), QStringLiteral("quendlewarrow"));

    // The token request: a form body in its order, the verifier whose challenge the window was shown.
    const auto tokenRequests = server.requestsTo("POST", "/idp/token");
    ASSERT_EQ(tokenRequests.size(), 1);
    EXPECT_EQ(tokenRequests.first().header("Content-Type"), "application/x-www-form-urlencoded");
    const QUrlQuery form = formOf(tokenRequests.first());
    QStringList names;
    for (const auto& item : form.queryItems())
        names.append(item.first);
    EXPECT_EQ(names, (QStringList{"grant_type", "client_id", "code", "redirect_uri", "code_verifier"}));
    EXPECT_EQ(form.queryItemValue("grant_type"), "authorization_code");
    EXPECT_EQ(form.queryItemValue("client_id"), "wexora-app");
    EXPECT_EQ(form.queryItemValue("code"), "code-123");
    EXPECT_EQ(form.queryItemValue("redirect_uri", QUrl::FullyDecoded), "quendlewarrow://auth/callback");
    const QUrlQuery authorize(authenticator->authenticated.first());
    EXPECT_EQ(pkceChallenge(form.queryItemValue("code_verifier")), authorize.queryItemValue("code_challenge"));

    // The exchange: the ID token with this device, no bearer.
    const auto exchanges = server.requestsTo("POST", "/v1/auth/exchange");
    ASSERT_EQ(exchanges.size(), 1);
    EXPECT_FALSE(exchanges.first().hasHeader("Authorization"));
    const QJsonObject body = QJsonDocument::fromJson(exchanges.first().body).object();
    EXPECT_EQ(body.value("id_token").toString(), idToken(authorize.queryItemValue("nonce")));
    EXPECT_EQ(body.value("device_id").toString(), "device-1");
    EXPECT_EQ(body.value("device_name").toString(), "桌面");
    EXPECT_EQ(body.size(), 3);

    ASSERT_TRUE(storedVault());
    EXPECT_EQ(storedVault()->session, (SessionTokens{"user-1", "access-1", "refresh-1"}));
    EXPECT_EQ(storedVault()->secrets.value("user-1").size(), 44);
    EXPECT_EQ(service->client()->tokens(), storedVault()->session);
    const auto signedIn = lastEvent("signedIn");
    ASSERT_TRUE(signedIn);
    EXPECT_EQ(signedIn->fields, (LogFields{{"isNew", "true"}}));
}

TEST_F(SignInFlowTest, TheAuthorizeURLHasItsItemsInOrderAndDropsTheEndpointsQuery)
{
    const OIDCRequest request{"verifier", "challenge", "state+/=", "nonce&x"};
    const auto url = AccountService::authorizeURL(QUrl("https://id.example/auth?prompt=login"), "app id", request);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->toString(QUrl::FullyEncoded),
              "https://id.example/auth?client_id=app%20id&redirect_uri=quendlewarrow://auth/callback"
              "&response_type=code&scope=openid%20email&code_challenge=challenge&code_challenge_method=S256"
              "&state=state%2B/%3D&nonce=nonce%26x");
    EXPECT_FALSE(AccountService::authorizeURL(QUrl("relative/path"), "app", request));
}

TEST_F(SignInFlowTest, TheTokenBodyEncodesEveryReservedByte)
{
    EXPECT_EQ(AccountService::tokenRequestBody("app", "a+b&c=d e/é~", "v-._~"),
              "grant_type=authorization_code&client_id=app&code=a%2Bb%26c%3Dd%20e%2F%C3%A9~"
              "&redirect_uri=quendlewarrow%3A%2F%2Fauth%2Fcallback&code_verifier=v-._~");
}

TEST_F(SignInFlowTest, ACodeWithReservedCharactersArrivesWhole)
{
    authenticator->code = QStringLiteral("a+b&c=d/é%");
    auto service = makeService();
    ASSERT_TRUE(runTask(service->signIn()));
    EXPECT_EQ(service->userId(), QStringLiteral("user-1"));
    const QByteArray body = server.requestsTo("POST", "/idp/token").first().body;
    EXPECT_TRUE(body.contains("&code=a%2Bb%26c%3Dd%2F%C3%A9%25&")) << body.toStdString();
    EXPECT_EQ(QUrl::fromPercentEncoding(body.split('&').at(2).mid(5)), QStringLiteral("a+b&c=d/é%"));
}

TEST_F(SignInFlowTest, AnIssuerPathIsKept)
{
    auto service = makeService();
    ASSERT_TRUE(runTask(service->signIn()));
    EXPECT_EQ(server.requestsTo("GET", "/idp/.well-known/openid-configuration").size(), 1);
    // The endpoint's own query ("x=1") is replaced by the eight items.
    EXPECT_FALSE(QUrlQuery(authenticator->authenticated.first()).hasQueryItem("x"));
}

TEST_F(SignInFlowTest, FailuresEndWithTheTextAndTheirEvents)
{
    struct Case {
        const char* name;
        std::function<void(SignInFlowTest&)> script;
        QString reason;     // of "loginFailed"; empty: nothing is logged
        QStringList before; // events expected before "loginFailed"
    };
    const QList<Case> cases{
        {"discovery status",
         [](SignInFlowTest& t) {
             t.server.respond("GET", "/idp/.well-known/openid-configuration", ScriptedResponse::answer(500));
         },
         "AccountError",
         {}},
        {"discovery not JSON",
         [](SignInFlowTest& t) {
             t.server.respond("GET", "/idp/.well-known/openid-configuration", ScriptedResponse::answer(200, "<html>"));
         },
         "DecodingError",
         {}},
        {"discovery too long",
         [](SignInFlowTest& t) {
             t.server.respond("GET", "/idp/.well-known/openid-configuration",
                              ScriptedResponse::stream(200, qint64(2) << 20, true));
         },
         "DecodingError",
         {}},
        {"discovery over http elsewhere",
         [](SignInFlowTest& t) {
             t.server.respond(
                 "GET", "/idp/.well-known/openid-configuration",
                 ScriptedResponse::json(
                     200,
                     R"({"authorization_endpoint":"http://id.example/a","token_endpoint":"https://id.example/t"})"));
         },
         "DecodingError",
         {}},
        {"discovery redirected",
         [](SignInFlowTest& t) {
             t.server.respond("GET", "/idp/.well-known/openid-configuration",
                              ScriptedResponse::answer(302).withHeader("Location", "https://elsewhere.example/"));
         },
         "AccountError",
         {}},
        {"state tampered",
         [](SignInFlowTest& t) {
             t.authenticator->answer = [](const QUrl&) -> WebAuthenticator::Result {
                 return QUrl("quendlewarrow://auth/callback?code=c&state=other");
             };
         },
         "CallbackError",
         {}},
        {"denied",
         [](SignInFlowTest& t) {
             t.authenticator->answer = [](const QUrl& url) -> WebAuthenticator::Result {
                 QUrl callback = ScriptedAuthenticator::callbackFor(url, "c");
                 callback.setQuery(callback.query() + "&error=access_denied");
                 return callback;
             };
         },
         "CallbackError",
         {}},
        {"no code", [](SignInFlowTest& t) { t.authenticator->code = QString(); }, "CallbackError", {}},
        {"page not loaded",
         [](SignInFlowTest& t) {
             t.authenticator->answer = [](const QUrl&) -> WebAuthenticator::Result {
                 return std::unexpected(AccountError::network);
             };
         },
         "AccountError",
         {}},
        {"token endpoint refuses",
         [](SignInFlowTest& t) {
             t.server.handle("POST", "/idp/token", [](const RecordedRequest&) {
                 return ScriptedResponse::json(400, R"({"error":"invalid_grant"})");
             });
         },
         "AccountError",
         {"tokenEndpointFailed"}},
        {"token answer too long",
         [](SignInFlowTest& t) {
             t.server.handle("POST", "/idp/token", [](const RecordedRequest&) {
                 return ScriptedResponse::stream(200, qint64(2) << 20, false);
             });
         },
         "AccountError",
         {"tokenEndpointFailed"}},
        {"token endpoint down",
         [](SignInFlowTest& t) {
             t.server.handle("POST", "/idp/token", [](const RecordedRequest&) { return ScriptedResponse::reset(); });
         },
         "NetworkError",
         {}},
        {"nonce mismatch",
         [](SignInFlowTest& t) {
             t.server.handle("POST", "/idp/token", [](const RecordedRequest&) {
                 return ScriptedResponse::json(200,
                                               QJsonDocument(QJsonObject{{"id_token", idToken("other")}}).toJson());
             });
         },
         "AccountError",
         {"nonceMismatch"}},
        {"exchange refused",
         [](SignInFlowTest& t) {
             t.server.respond("POST", "/v1/auth/exchange", ScriptedResponse::json(403, R"({"error":"banned"})"));
         },
         "AccountError",
         {"exchangeFailed"}},
        {"exchange without user",
         [](SignInFlowTest& t) {
             t.server.respond("POST", "/v1/auth/exchange",
                              ScriptedResponse::json(200, R"({"access_token":"a","refresh_token":"r"})"));
         },
         "AccountError",
         {}},
        {"exchange answer too long",
         [](SignInFlowTest& t) {
             t.server.respond("POST", "/v1/auth/exchange", ScriptedResponse::stream(200, qint64(1) << 20, true));
         },
         "BackendError",
         {}},
        {"backend needs an update",
         [](SignInFlowTest& t) {
             t.server.respond("POST", "/v1/auth/exchange", ScriptedResponse::json(426, R"({"min_version":"9"})"));
         },
         "BackendError",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scriptDefaults();
        secrets->values.clear();
        const qsizetype eventsBefore = events().size();
        c.script(*this);
        auto service = makeService();
        ASSERT_TRUE(runTask(service->signIn()));
        EXPECT_FALSE(service->userId());
        EXPECT_FALSE(service->isBusy());
        EXPECT_EQ(service->errorMessage(), AccountService::signInFailedText());
        EXPECT_FALSE(storedVault());
        EXPECT_FALSE(service->cachedDiscovery());
        QStringList names = eventNames().mid(eventsBefore);
        EXPECT_EQ(names, c.before + QStringList{"loginFailed"});
        EXPECT_EQ(lastEvent("loginFailed")->fields.value("reason"), c.reason);
    }
}

TEST_F(SignInFlowTest, AnIssuerOverPlainHttpElsewhereIsNeverAsked)
{
    BackendConfig insecure = config();
    insecure.authingIssuer = QUrl("http://id.example/idp");
    auto service = makeService(insecure);
    ASSERT_TRUE(runTask(service->signIn()));
    EXPECT_EQ(service->errorMessage(), AccountService::signInFailedText());
    EXPECT_TRUE(authenticator->authenticated.isEmpty());
    EXPECT_EQ(lastEvent("loginFailed")->fields.value("reason"), "AccountError");
}

TEST_F(SignInFlowTest, NoPreloadWhileASignInRuns)
{
    store->updateSettings([&](ShieldSettings& settings) { settings.consentAt = clock.now(); });
    authenticator->hold = true;
    auto service = makeService();
    auto signIn = service->signIn();
    ASSERT_TRUE(waitUntil([&] { return service->isBusy() && authenticator->authenticated.size() == 1; }));
    ASSERT_TRUE(runTask(service->preloadSignIn()));
    EXPECT_FALSE(service->prepared());
    EXPECT_TRUE(authenticator->prepared.isEmpty());
    authenticator->release();
    ASSERT_TRUE(runTask(std::move(signIn)));
}

TEST_F(SignInFlowTest, TheEndpointsErrorCodesAreLoggedOrUnknown)
{
    server.handle("POST", "/idp/token", [](const RecordedRequest&) { return ScriptedResponse::json(400, "{}"); });
    auto service = makeService();
    ASSERT_TRUE(runTask(service->signIn()));
    EXPECT_EQ(lastEvent("tokenEndpointFailed")->fields, (LogFields{{"status", "400"}, {"error", "unknown"}}));

    server.handle("POST", "/idp/token", [this](const RecordedRequest&) {
        const QString nonce = QUrlQuery(authenticator->authenticated.last()).queryItemValue("nonce");
        return ScriptedResponse::json(200, QJsonDocument(QJsonObject{{"id_token", idToken(nonce)}}).toJson());
    });
    server.respond("POST", "/v1/auth/exchange", ScriptedResponse::json(409, R"({"error":"conflict"})"));
    ASSERT_TRUE(runTask(service->signIn()));
    EXPECT_EQ(lastEvent("exchangeFailed")->fields, (LogFields{{"status", "409"}, {"error", "conflict"}}));

    server.respond("POST", "/v1/auth/exchange",
                   ScriptedResponse::json(200, R"({"access_token":"a","refresh_token":"r","user_id":"u"})"));
    ASSERT_TRUE(runTask(service->signIn()));
    EXPECT_EQ(lastEvent("signedIn")->fields, (LogFields{{"isNew", "false"}}));
    EXPECT_FALSE(service->errorMessage());
}

TEST_F(SignInFlowTest, ClosingTheWindowEndsQuietlyAndKeepsDiscovery)
{
    authenticator->answer = [](const QUrl&) -> WebAuthenticator::Result {
        return std::unexpected(AccountError::cancelled);
    };
    auto service = makeService();
    ASSERT_TRUE(runTask(service->signIn()));
    EXPECT_FALSE(service->isBusy());
    EXPECT_FALSE(service->errorMessage());
    EXPECT_TRUE(service->cachedDiscovery());
    EXPECT_FALSE(eventNames().contains("loginFailed"));

    // The next attempt reuses the document, with fresh verifier, state and nonce.
    ASSERT_TRUE(runTask(service->signIn()));
    EXPECT_EQ(server.requestsTo("GET", "/idp/.well-known/openid-configuration").size(), 1);
    ASSERT_EQ(authenticator->authenticated.size(), 2);
    EXPECT_NE(authenticator->authenticated.at(0), authenticator->authenticated.at(1));
}

TEST_F(SignInFlowTest, AFailureClearsDiscoverySoTheNextAttemptFetchesItAgain)
{
    server.respond("POST", "/v1/auth/exchange", ScriptedResponse::answer(500));
    auto service = makeService();
    ASSERT_TRUE(runTask(service->signIn()));
    ASSERT_TRUE(runTask(service->signIn()));
    EXPECT_EQ(server.requestsTo("GET", "/idp/.well-known/openid-configuration").size(), 2);
}

TEST_F(SignInFlowTest, APreloadIsMadeOnlyWhenItCanBeUsed)
{
    struct Case {
        const char* name;
        bool consent;
        bool signedIn;
        bool withIssuer;
        bool expected;
    };
    const QList<Case> cases{
        {"ready", true, false, true, true},
        {"no consent yet", false, false, true, false},
        {"signed in", true, true, true, false},
        {"no issuer", true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store->updateSettings([&](ShieldSettings& settings) {
            settings.consentAt = c.consent ? std::optional<QDateTime>(clock.now()) : std::nullopt;
        });
        secrets->values.clear();
        authenticator->prepared.clear();
        auto service = makeService(config(c.withIssuer));
        if (c.signedIn)
            service->applySession(SessionTokens{"u", "a", "r"});
        ASSERT_TRUE(runTask(service->preloadSignIn()));
        EXPECT_EQ(service->prepared().has_value(), c.expected);
        EXPECT_EQ(authenticator->prepared.size(), c.expected ? 1 : 0);
        if (c.expected) {
            EXPECT_EQ(authenticator->prepared.first(), service->prepared()->url);
            // Once prepared, a second preload does nothing.
            ASSERT_TRUE(runTask(service->preloadSignIn()));
            EXPECT_EQ(authenticator->prepared.size(), 1);
        }
    }
}

TEST_F(SignInFlowTest, APreparedSignInIsUsedByTheClickAndExpiresAfterItsLifetime)
{
    store->updateSettings([&](ShieldSettings& settings) { settings.consentAt = clock.now(); });
    auto service = makeService();
    ASSERT_TRUE(runTask(service->preloadSignIn()));
    const QUrl preparedURL = service->prepared()->url;
    clock.advanceSeconds(299);
    ASSERT_TRUE(runTask(service->signIn()));
    ASSERT_EQ(authenticator->authenticated.size(), 1);
    EXPECT_EQ(authenticator->authenticated.first(), preparedURL);
    EXPECT_FALSE(service->prepared());
    EXPECT_EQ(authenticator->discarded, 0);

    // Signed out again: a new preparation that is older than its lifetime is thrown away at the click.
    ASSERT_TRUE(runTask(service->signOut()));
    ASSERT_TRUE(runTask(service->preloadSignIn()));
    const QUrl stale = service->prepared()->url;
    clock.advanceSeconds(300);
    ASSERT_TRUE(runTask(service->signIn()));
    EXPECT_EQ(authenticator->discarded, 1);
    EXPECT_NE(authenticator->authenticated.last(), stale);

    // The expiry itself drops the preparation and its page.
    ASSERT_TRUE(runTask(service->signOut()));
    ASSERT_TRUE(runTask(service->preloadSignIn()));
    service->expirePrepared();
    EXPECT_FALSE(service->prepared());
    EXPECT_EQ(authenticator->discarded, 2);
}

TEST_F(SignInFlowTest, APreloadThatEndsAfterAClickIsDropped)
{
    store->updateSettings([&](ShieldSettings& settings) { settings.consentAt = clock.now(); });
    server.respond("GET", "/idp/.well-known/openid-configuration",
                   ScriptedResponse::json(
                       200, QJsonDocument(QJsonObject{{"authorization_endpoint", server.url("/idp/auth").toString()},
                                                      {"token_endpoint", server.url("/idp/token").toString()}})
                                .toJson())
                       .after(std::chrono::milliseconds(300)));
    auto service = makeService();
    auto preload = service->preloadSignIn();
    const quint64 generation = service->prepareGeneration();
    EXPECT_FALSE(service->takePreparedSignIn());
    EXPECT_GT(service->prepareGeneration(), generation);
    ASSERT_TRUE(runTask(std::move(preload)));
    EXPECT_FALSE(service->prepared());
    EXPECT_TRUE(authenticator->prepared.isEmpty());
}

TEST_F(SignInFlowTest, ConcurrentSignInsShareOneFlow)
{
    authenticator->hold = true;
    auto service = makeService();
    auto first = service->signIn();
    auto second = service->signIn();
    ASSERT_TRUE(waitUntil([&] { return authenticator->authenticated.size() == 1; }));
    authenticator->release();
    ASSERT_TRUE(runTask(std::move(first)));
    ASSERT_TRUE(runTask(std::move(second)));
    EXPECT_EQ(authenticator->authenticated.size(), 1);
    EXPECT_EQ(server.requestsTo("POST", "/v1/auth/exchange").size(), 1);
    EXPECT_EQ(service->userId(), QStringLiteral("user-1"));
}

TEST_F(SignInFlowTest, ASignOutDuringSignInLeavesTheUserSignedOut)
{
    authenticator->hold = true;
    auto service = makeService();
    auto signIn = service->signIn();
    ASSERT_TRUE(waitUntil([&] { return authenticator->authenticated.size() == 1; }));
    ASSERT_TRUE(runTask(service->signOut()));
    authenticator->release();
    ASSERT_TRUE(runTask(std::move(signIn)));
    EXPECT_FALSE(service->userId());
    EXPECT_FALSE(service->isBusy());
    EXPECT_FALSE(service->client()->tokens());
    EXPECT_FALSE(storedVault()->session);
    EXPECT_FALSE(eventNames().contains("signedIn"));
}

TEST_F(SignInFlowTest, NoSecretReachesAnyLog)
{
    auto service = makeService();
    ASSERT_TRUE(runTask(service->signIn()));
    ASSERT_TRUE(service->userId());
    const QUrlQuery form = formOf(server.requestsTo("POST", "/idp/token").first());
    const QUrlQuery authorize(authenticator->authenticated.first());
    const QStringList secretsSeen{
        authenticator->code,
        form.queryItemValue("code_verifier"),
        authorize.queryItemValue("state"),
        authorize.queryItemValue("nonce"),
        idToken(authorize.queryItemValue("nonce")),
        "access-1",
        "refresh-1",
        *service->userSecret(),
    };
    log.flush();
    QFile file(log.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString written = QString::fromUtf8(file.readAll());
    QString system;
    for (const auto& entry : systemLog.entries())
        system += entry.message + u'\n';
    EXPECT_TRUE(written.contains("signedIn"));
    for (const QString& secret : secretsSeen) {
        ASSERT_FALSE(secret.isEmpty());
        EXPECT_FALSE(written.contains(secret)) << secret.toStdString();
        EXPECT_FALSE(system.contains(secret)) << secret.toStdString();
        EXPECT_FALSE(service->errorMessage().value_or(QString()).contains(secret));
    }
}

} // namespace
} // namespace wexora
