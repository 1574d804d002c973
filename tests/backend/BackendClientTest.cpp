#include "backend/BackendClient.h"
#include "backend/AuthResponse.h"

#include "support/LoopbackHttpServer.h"
#include "support/Printers.h"
#include "support/RunTask.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QTcpServer>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace wexora {
namespace {

const SessionTokens kAlice{u"alice"_s, u"a1"_s, u"r1"_s};
const SessionTokens kBob{u"bob"_s, u"b1"_s, u"s1"_s};

QByteArray authBody(const char* access, const char* refresh, const char* user = nullptr)
{
    QJsonObject object{{u"access_token"_s, QString::fromUtf8(access)},
                       {u"refresh_token"_s, QString::fromUtf8(refresh)}};
    if (user)
        object.insert(u"user_id"_s, QString::fromUtf8(user));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Awaits tasks that are already running, in order; each keeps running while an earlier one is awaited.
QCoro::Task<std::vector<BackendResult>> all(std::vector<QCoro::Task<BackendResult>> tasks)
{
    std::vector<BackendResult> results;
    for (auto& task : tasks)
        results.push_back(co_await std::move(task));
    co_return results;
}

class BackendClientTest : public ::testing::Test {
protected:
    void makeClient(std::optional<SessionTokens> tokens = kAlice, std::chrono::milliseconds timeout = 3s,
                    QUrl base = {})
    {
        client = std::make_unique<BackendClient>(
            base.isEmpty() ? server.baseUrl() : base, &network, std::move(tokens), u"1.4.2"_s,
            [this](const std::optional<SessionTokens>& changed) { tokenChanges.push_back(changed); },
            [this](const QString& minimum) { upgrades << minimum; }, timeout);
    }

    BackendResult authorized(QByteArray method = "POST", std::optional<QByteArray> body = QByteArray("{}"),
                             std::chrono::milliseconds timeout = 3s)
    {
        return runTask(client->sendAuthorized(std::move(method), u"v1/llm/complete"_s, std::move(body), timeout))
            .value_or(std::unexpected(BackendError::decoding()));
    }

    BackendResult unauthenticated(QByteArray method = "GET", QString path = u"v1/meta"_s,
                                  std::optional<QByteArray> body = std::nullopt)
    {
        return runTask(client->sendUnauthenticated(std::move(method), std::move(path), std::move(body)))
            .value_or(std::unexpected(BackendError::decoding()));
    }

    // The route answers 401 to the first access token and `fresh` to any other.
    void expireToken(const QByteArray& expired, ScriptedResponse stale, ScriptedResponse fresh)
    {
        server.handle("POST", "/v1/llm/complete", [=](const RecordedRequest& request) {
            return request.header("Authorization") == "Bearer " + expired ? stale : fresh;
        });
    }

    LoopbackHttpServer server;
    QNetworkAccessManager network;
    std::unique_ptr<BackendClient> client;
    std::vector<std::optional<SessionTokens>> tokenChanges;
    QStringList upgrades;
};

TEST_F(BackendClientTest, RequestsCarryVersionAndOnlyTheHeadersTheyNeed)
{
    makeClient();
    server.respond("GET", "/v1/meta", ScriptedResponse::json(200, R"({"min_app_version":null})"));
    server.respond("POST", "/v1/auth/exchange", ScriptedResponse::json(400, R"({"error":"bad_token"})"));
    server.respond("POST", "/v1/auth/logout", ScriptedResponse::answer(204));

    EXPECT_EQ(unauthenticated(), (BackendResponse{200, R"({"min_app_version":null})"}));
    // A failed exchange still hands back status and body: the caller reads the error code.
    EXPECT_EQ(unauthenticated("POST", u"v1/auth/exchange"_s, QByteArray(R"({"id_token":"t"})")),
              (BackendResponse{400, R"({"error":"bad_token"})"}));
    EXPECT_EQ(runTask(client->sendAuthorized("POST", u"v1/auth/logout"_s, std::nullopt, 3s)),
              BackendResult(BackendResponse{204, {}}));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3);
    for (const auto& request : requests)
        EXPECT_EQ(request.header("X-Quendlewarrow-Version"), "1.4.2");

    EXPECT_FALSE(requests[0].hasHeader("Content-Type"));
    EXPECT_FALSE(requests[0].hasHeader("Authorization"));

    EXPECT_EQ(requests[1].header("Content-Type"), "application/json");
    EXPECT_EQ(requests[1].body, R"({"id_token":"t"})");
    EXPECT_FALSE(requests[1].hasHeader("Authorization"));

    EXPECT_EQ(requests[2].header("Authorization"), "Bearer a1");
    EXPECT_FALSE(requests[2].hasHeader("Content-Type"));
    EXPECT_TRUE(requests[2].body.isEmpty());
}

TEST_F(BackendClientTest, PathIsAppendedWithExactlyOneSlash)
{
    const struct {
        QString base;
        QString path;
    } cases[] = {{u""_s, u"v1/meta"_s},
                 {u"/"_s, u"v1/meta"_s},
                 {u"/api"_s, u"v1/meta"_s},
                 {u"/api/"_s, u"v1/meta"_s},
                 {u"/api/"_s, u"/v1/meta"_s}};
    for (const auto& c : cases) {
        server.clearRequests();
        server.respond("GET", c.base.startsWith(u"/api"_s) ? "/api/v1/meta" : "/v1/meta",
                       ScriptedResponse::answer(200));
        makeClient(kAlice, 3s, QUrl(server.baseUrl().toString() + c.base));
        EXPECT_EQ(unauthenticated("GET", c.path), (BackendResponse{200, {}})) << c.base.toStdString();
        ASSERT_EQ(server.requestCount(), 1);
        EXPECT_EQ(server.requests()[0].target, c.base.startsWith(u"/api"_s) ? "/api/v1/meta" : "/v1/meta");
    }
}

TEST_F(BackendClientTest, WithoutTokensAuthorizedCallsFailAtOnce)
{
    makeClient(std::nullopt);
    EXPECT_EQ(authorized(), std::unexpected(BackendError::signedOut()));
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_TRUE(tokenChanges.empty());
}

TEST_F(BackendClientTest, StatusesOtherThan401And426ReachTheCaller)
{
    makeClient();
    for (const int status : {200, 201, 204, 302, 400, 403, 404, 409, 413, 500, 503}) {
        const ScriptedResponse response = std::move(ScriptedResponse::json(status, "{\"n\":1}"))
                                              .withHeader("Location", server.url(u"/elsewhere"_s).toEncoded());
        server.respond("POST", "/v1/llm/complete", response);
        server.respond("GET", "/v1/meta", response);
        const QByteArray body = status == 204 ? QByteArray() : QByteArray("{\"n\":1}");
        EXPECT_EQ(authorized(), BackendResult(BackendResponse{status, body})) << status;
        EXPECT_EQ(unauthenticated(), BackendResult(BackendResponse{status, body})) << status;
    }
    // 401 is an ordinary status for calls that need no session.
    server.respond("GET", "/v1/meta", ScriptedResponse::json(401, "{}"));
    EXPECT_EQ(unauthenticated(), BackendResult(BackendResponse{401, "{}"}));
    // Redirects are not followed: the bearer token never travels to another address.
    EXPECT_TRUE(server.requestsTo("GET", "/elsewhere").isEmpty());
    EXPECT_TRUE(tokenChanges.empty());
}

TEST_F(BackendClientTest, UpgradeRequiredReportsTheNamedVersion)
{
    const struct {
        QByteArray body;
        QStringList reported;
    } cases[] = {
        {R"({"min_version":"2.1.0"})", {u"2.1.0"_s}},
        {"", {}},
        {"not json", {}},
        {R"({"min_version":210})", {}},
        {R"(["2.1.0"])", {}},
        {R"({"error":"too_old"})", {}},
    };
    for (const auto& c : cases) {
        makeClient();
        upgrades.clear();
        server.respond("POST", "/v1/llm/complete", ScriptedResponse::json(426, c.body));
        EXPECT_EQ(authorized(), std::unexpected(BackendError::upgradeRequired())) << c.body.toStdString();
        EXPECT_EQ(upgrades, c.reported) << c.body.toStdString();

        upgrades.clear();
        server.respond("GET", "/v1/meta", ScriptedResponse::json(426, c.body));
        EXPECT_EQ(unauthenticated(), std::unexpected(BackendError::upgradeRequired())) << c.body.toStdString();
        EXPECT_EQ(upgrades, c.reported) << c.body.toStdString();
    }
    EXPECT_TRUE(tokenChanges.empty());
}

TEST_F(BackendClientTest, TransportFailuresAreNetworkErrorsWithoutHanging)
{
    const struct {
        const char* name;
        ScriptedResponse response;
    } cases[] = {
        {"time-out", ScriptedResponse::hang()},
        {"reset", ScriptedResponse::reset()},
        {"not HTTP", ScriptedResponse::rawBytes("SSH-2.0-OpenSSH_9.2\r\n")},
        {"cut off mid-body", ScriptedResponse::rawBytes("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"content\":")},
    };
    for (const auto& c : cases) {
        makeClient(kAlice, 300ms);
        server.respond("POST", "/v1/llm/complete", c.response);
        server.respond("GET", "/v1/meta", c.response);
        EXPECT_EQ(authorized("POST", QByteArray("{}"), 300ms), std::unexpected(BackendError::network())) << c.name;
        EXPECT_EQ(unauthenticated(), std::unexpected(BackendError::network())) << c.name;
    }
    EXPECT_TRUE(server.requestsTo("POST", "/v1/auth/refresh").isEmpty());
    EXPECT_TRUE(tokenChanges.empty());
}

TEST_F(BackendClientTest, RefusedConnectionIsANetworkError)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QUrl base(u"http://127.0.0.1:%1"_s.arg(closed.serverPort()));
    closed.close();
    makeClient(kAlice, 3s, base);
    EXPECT_EQ(authorized(), std::unexpected(BackendError::network()));
    EXPECT_EQ(unauthenticated(), std::unexpected(BackendError::network()));
}

TEST_F(BackendClientTest, ConcurrentExpiredCallsShareOneRefreshAndRetryOnce)
{
    makeClient();
    expireToken("a1", ScriptedResponse::json(401, "{}").after(50ms), ScriptedResponse::json(200, R"({"ok":true})"));
    // The reply names another user: the session stays the user it belongs to.
    server.respond("POST", "/v1/auth/refresh",
                   ScriptedResponse::json(200, authBody("a2", "r2", "mallory")).after(200ms));

    std::vector<QCoro::Task<BackendResult>> tasks;
    for (int i = 0; i < 6; ++i)
        tasks.push_back(client->sendAuthorized("POST", u"v1/llm/complete"_s, QByteArray("{}"), 3s));
    const auto results = runTask(all(std::move(tasks)));
    ASSERT_TRUE(results);
    for (const auto& result : *results)
        EXPECT_EQ(result, BackendResult(BackendResponse{200, R"({"ok":true})"}));

    const auto refreshes = server.requestsTo("POST", "/v1/auth/refresh");
    ASSERT_EQ(refreshes.size(), 1);
    EXPECT_EQ(QJsonDocument::fromJson(refreshes[0].body).object(), (QJsonObject{{u"refresh_token"_s, u"r1"_s}}));
    EXPECT_FALSE(refreshes[0].hasHeader("Authorization"));
    EXPECT_EQ(refreshes[0].header("Content-Type"), "application/json");
    EXPECT_EQ(refreshes[0].header("X-Quendlewarrow-Version"), "1.4.2");

    const auto calls = server.requestsTo("POST", "/v1/llm/complete");
    ASSERT_EQ(calls.size(), 12);
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const auto& r) { return r.header("Authorization") == "Bearer a2"; }),
              6);

    const SessionTokens renewed{u"alice"_s, u"a2"_s, u"r2"_s};
    EXPECT_EQ(client->tokens(), renewed);
    EXPECT_EQ(tokenChanges, (std::vector<std::optional<SessionTokens>>{renewed}));
    EXPECT_FALSE(client->isRefreshing());
}

TEST_F(BackendClientTest, LateUnauthorizedReplyUsesTheAlreadyRenewedTokens)
{
    makeClient();
    int expiredReplies = 0;
    server.handle("POST", "/v1/llm/complete", [&](const RecordedRequest& request) {
        if (request.header("Authorization") != "Bearer a1")
            return ScriptedResponse::json(200, "{}");
        // The second call's 401 arrives well after the first call's refresh has finished.
        return ScriptedResponse::json(401, "{}").after(++expiredReplies == 1 ? 0ms : 400ms);
    });
    server.respond("POST", "/v1/auth/refresh", ScriptedResponse::json(200, authBody("a2", "r2")));

    std::vector<QCoro::Task<BackendResult>> tasks;
    tasks.push_back(client->sendAuthorized("POST", u"v1/llm/complete"_s, QByteArray("{}"), 3s));
    tasks.push_back(client->sendAuthorized("POST", u"v1/llm/complete"_s, QByteArray("{}"), 3s));
    const auto results = runTask(all(std::move(tasks)));
    ASSERT_TRUE(results);
    EXPECT_EQ((*results)[0], BackendResult(BackendResponse{200, "{}"}));
    EXPECT_EQ((*results)[1], BackendResult(BackendResponse{200, "{}"}));
    EXPECT_EQ(server.requestsTo("POST", "/v1/auth/refresh").size(), 1);
    const auto calls = server.requestsTo("POST", "/v1/llm/complete");
    ASSERT_EQ(calls.size(), 4);
    EXPECT_EQ(calls[3].header("Authorization"), "Bearer a2");
    // Handing the stored tokens to the late call left them in place.
    EXPECT_EQ(client->tokens(), (SessionTokens{u"alice"_s, u"a2"_s, u"r2"_s}));
}

TEST_F(BackendClientTest, RefusedRefreshSignsOutEveryWaitingCall)
{
    makeClient();
    expireToken("a1", ScriptedResponse::json(401, "{}"), ScriptedResponse::json(200, "{}"));
    server.respond("POST", "/v1/auth/refresh",
                   ScriptedResponse::json(401, R"({"error":"invalid_grant"})").after(150ms));

    std::vector<QCoro::Task<BackendResult>> tasks;
    for (int i = 0; i < 3; ++i)
        tasks.push_back(client->sendAuthorized("POST", u"v1/llm/complete"_s, QByteArray("{}"), 3s));
    const auto results = runTask(all(std::move(tasks)));
    ASSERT_TRUE(results);
    for (const auto& result : *results)
        EXPECT_EQ(result, std::unexpected(BackendError::signedOut()));

    EXPECT_EQ(server.requestsTo("POST", "/v1/auth/refresh").size(), 1);
    EXPECT_EQ(server.requestsTo("POST", "/v1/llm/complete").size(), 3);
    EXPECT_EQ(client->tokens(), std::nullopt);
    EXPECT_EQ(tokenChanges, (std::vector<std::optional<SessionTokens>>{std::nullopt}));
    // Signed out now: the next call sends nothing.
    EXPECT_EQ(authorized(), std::unexpected(BackendError::signedOut()));
    EXPECT_EQ(server.requestsTo("POST", "/v1/llm/complete").size(), 3);
}

TEST_F(BackendClientTest, UnauthorizedRetryFailsSignedOutButKeepsTheTokens)
{
    makeClient();
    server.respond("POST", "/v1/llm/complete", ScriptedResponse::json(401, "{}"));
    server.respond("POST", "/v1/auth/refresh", ScriptedResponse::json(200, authBody("a2", "r2")));

    EXPECT_EQ(authorized(), std::unexpected(BackendError::signedOut()));
    const auto calls = server.requestsTo("POST", "/v1/llm/complete");
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[1].header("Authorization"), "Bearer a2");
    EXPECT_EQ(calls[1].body, "{}");
    EXPECT_EQ(client->tokens(), (SessionTokens{u"alice"_s, u"a2"_s, u"r2"_s}));
    EXPECT_EQ(tokenChanges.size(), 1u);
}

TEST_F(BackendClientTest, UnusableRefreshReplyKeepsTheTokens)
{
    const struct {
        const char* name;
        ScriptedResponse response;
        BackendError error;
    } cases[] = {
        {"200 without refresh_token", ScriptedResponse::json(200, R"({"access_token":"a2"})"),
         BackendError::server(200)},
        {"200 not JSON", ScriptedResponse::json(200, "<html>"), BackendError::server(200)},
        {"200 empty", ScriptedResponse::answer(200), BackendError::server(200)},
        {"200 wrong type", ScriptedResponse::json(200, R"({"access_token":"a2","refresh_token":"r2","is_new":"yes"})"),
         BackendError::server(200)},
        {"500", ScriptedResponse::json(500, "{}"), BackendError::server(500)},
        {"403", ScriptedResponse::json(403, R"({"error":"nope"})"), BackendError::server(403)},
        {"reset", ScriptedResponse::reset(), BackendError::network()},
        {"time-out", ScriptedResponse::hang(), BackendError::network()},
        {"426", ScriptedResponse::json(426, R"({"min_version":"3.0"})"), BackendError::upgradeRequired()},
    };
    for (const auto& c : cases) {
        // Short only for the server that never answers: under load another answer may take longer.
        makeClient(kAlice, c.response.action == ScriptedResponse::Action::Hang ? 300ms : 3s);
        tokenChanges.clear();
        server.respond("POST", "/v1/llm/complete", ScriptedResponse::json(401, "{}"));
        server.respond("POST", "/v1/auth/refresh", c.response);
        EXPECT_EQ(authorized(), std::unexpected(c.error)) << c.name;
        EXPECT_EQ(client->tokens(), kAlice) << c.name;
        EXPECT_TRUE(tokenChanges.empty()) << c.name;
        EXPECT_FALSE(client->isRefreshing()) << c.name;
    }
    EXPECT_EQ(upgrades, QStringList{u"3.0"_s});
}

TEST_F(BackendClientTest, SignOutDuringRefreshLeavesTheUserSignedOut)
{
    makeClient();
    server.respond("POST", "/v1/llm/complete", ScriptedResponse::json(401, "{}"));
    server.respond("POST", "/v1/auth/refresh", ScriptedResponse::json(200, authBody("a2", "r2")).after(200ms));
    QObject::connect(&server, &LoopbackHttpServer::requestReceived, client.get(),
                     [this](const RecordedRequest& request) {
                         if (request.path() == "/v1/auth/refresh")
                             client->updateTokens(std::nullopt);
                     });

    EXPECT_EQ(authorized(), std::unexpected(BackendError::signedOut()));
    EXPECT_EQ(client->tokens(), std::nullopt);
    // Only the sign-out was reported; the late refresh stored nothing and nothing was retried.
    EXPECT_EQ(tokenChanges, (std::vector<std::optional<SessionTokens>>{std::nullopt}));
    EXPECT_EQ(server.requestsTo("POST", "/v1/llm/complete").size(), 1);
}

TEST_F(BackendClientTest, RequestOfAReplacedSessionIsNeverRetriedWithTheNewOne)
{
    makeClient();
    server.respond("POST", "/v1/llm/complete", ScriptedResponse::json(401, "{}").after(200ms));
    server.respond("POST", "/v1/auth/refresh", ScriptedResponse::json(200, authBody("a2", "r2")));
    QObject::connect(&server, &LoopbackHttpServer::requestReceived, client.get(),
                     [this](const RecordedRequest& request) {
                         if (request.header("Authorization") == "Bearer a1")
                             client->updateTokens(kBob);
                     });

    EXPECT_EQ(authorized(), std::unexpected(BackendError::signedOut()));
    EXPECT_EQ(client->tokens(), kBob);
    EXPECT_TRUE(server.requestsTo("POST", "/v1/auth/refresh").isEmpty());
    for (const auto& request : server.requestsTo("POST", "/v1/llm/complete"))
        EXPECT_EQ(request.header("Authorization"), "Bearer a1");
    EXPECT_EQ(tokenChanges, (std::vector<std::optional<SessionTokens>>{kBob}));
}

TEST_F(BackendClientTest, RefreshFinishingAfterAnotherSignInTouchesNeitherSession)
{
    for (const int refreshStatus : {200, 401}) {
        makeClient();
        tokenChanges.clear();
        server.respond("POST", "/v1/llm/complete", ScriptedResponse::json(401, "{}"));
        server.respond(
            "POST", "/v1/auth/refresh",
            ScriptedResponse::json(refreshStatus, refreshStatus == 200 ? authBody("a2", "r2") : "{}").after(200ms));
        const auto connection = QObject::connect(&server, &LoopbackHttpServer::requestReceived, client.get(),
                                                 [this](const RecordedRequest& request) {
                                                     if (request.path() == "/v1/auth/refresh")
                                                         client->updateTokens(kBob);
                                                 });

        EXPECT_EQ(authorized(), std::unexpected(BackendError::signedOut())) << refreshStatus;
        EXPECT_EQ(client->tokens(), kBob) << refreshStatus;
        EXPECT_EQ(tokenChanges, (std::vector<std::optional<SessionTokens>>{kBob})) << refreshStatus;
        QObject::disconnect(connection);
    }
}

TEST_F(BackendClientTest, NewSessionStartsItsOwnRefreshWhileAnOldOneRuns)
{
    makeClient();
    expireToken("a1", ScriptedResponse::json(401, "{}"), ScriptedResponse::json(200, "{}"));
    server.handle("POST", "/v1/llm/complete", [](const RecordedRequest& request) {
        const QByteArray auth = request.header("Authorization");
        return auth == "Bearer a1" || auth == "Bearer b1" ? ScriptedResponse::json(401, "{}")
                                                          : ScriptedResponse::json(200, "{}");
    });
    server.handle("POST", "/v1/auth/refresh", [](const RecordedRequest& request) {
        if (request.body.contains("r1"))
            return ScriptedResponse::json(200, authBody("a2", "r2")).after(400ms);
        return ScriptedResponse::json(200, authBody("b2", "s2"));
    });

    auto alice = client->sendAuthorized("POST", u"v1/llm/complete"_s, QByteArray("{}"), 3s);
    ASSERT_TRUE(waitUntil([&] { return client->isRefreshing(); }));
    client->updateTokens(kBob);
    const auto bob = runTask(client->sendAuthorized("POST", u"v1/llm/complete"_s, QByteArray("{}"), 3s));
    EXPECT_EQ(bob, BackendResult(BackendResponse{200, "{}"}));
    EXPECT_EQ(runTask(std::move(alice)), BackendResult(std::unexpected(BackendError::signedOut())));

    const SessionTokens bobRenewed{u"bob"_s, u"b2"_s, u"s2"_s};
    EXPECT_EQ(client->tokens(), bobRenewed);
    EXPECT_EQ(tokenChanges, (std::vector<std::optional<SessionTokens>>{kBob, bobRenewed}));
    EXPECT_EQ(server.requestsTo("POST", "/v1/auth/refresh").size(), 2);
}

TEST_F(BackendClientTest, TokensThatWouldBreakTheHeaderAreNeverSent)
{
    // A line break in a token would end the Authorization header early and smuggle in another one.
    makeClient(SessionTokens{u"alice"_s, u"a1\r\nX-Injected: 1"_s, u"r1"_s});
    server.respond("POST", "/v1/llm/complete", ScriptedResponse::json(200, "{}"));
    EXPECT_EQ(authorized(), std::unexpected(BackendError::signedOut()));
    EXPECT_EQ(server.requestCount(), 0);

    // Nor does a refresh store one: its reply is unusable and the session stays as it was.
    makeClient();
    server.respond("POST", "/v1/llm/complete", ScriptedResponse::json(401, "{}"));
    server.respond("POST", "/v1/auth/refresh",
                   ScriptedResponse::json(200, R"({"access_token":"a2\nX-Injected: 1","refresh_token":"r2"})"));
    EXPECT_EQ(authorized(), std::unexpected(BackendError::server(200)));
    EXPECT_EQ(client->tokens(), kAlice);
    EXPECT_TRUE(tokenChanges.empty());
    EXPECT_EQ(server.requestsTo("POST", "/v1/llm/complete").size(), 1);
    for (const auto& request : server.requests())
        EXPECT_FALSE(request.hasHeader("X-Injected"));
}

TEST_F(BackendClientTest, UpdateTokensReportsEveryChange)
{
    makeClient(std::nullopt);
    client->updateTokens(kAlice);
    client->updateTokens(std::nullopt);
    EXPECT_EQ(tokenChanges, (std::vector<std::optional<SessionTokens>>{kAlice, std::nullopt}));
    EXPECT_EQ(server.requestCount(), 0);
}

TEST(SessionTokens, JsonUsesTheThreeKeyNames)
{
    const QJsonObject json = kAlice.toJson();
    EXPECT_EQ(json,
              (QJsonObject{{u"userId"_s, u"alice"_s}, {u"accessToken"_s, u"a1"_s}, {u"refreshToken"_s, u"r1"_s}}));
    EXPECT_EQ(SessionTokens::fromJson(json), kAlice);
    QJsonObject missing = json;
    missing.remove(u"refreshToken"_s);
    EXPECT_EQ(SessionTokens::fromJson(missing), std::nullopt);
    QJsonObject wrongType = json;
    wrongType.insert(u"userId"_s, 7);
    EXPECT_EQ(SessionTokens::fromJson(wrongType), std::nullopt);
}

TEST(AuthResponse, DecodesStrictly)
{
    const struct {
        QByteArray body;
        std::optional<AuthResponse> expected;
    } cases[] = {
        {R"({"access_token":"a","refresh_token":"r"})", AuthResponse{u"a"_s, u"r"_s, std::nullopt, std::nullopt}},
        {R"({"access_token":"a","refresh_token":"r","user_id":"u","is_new":true,"extra":[1]})",
         AuthResponse{u"a"_s, u"r"_s, u"u"_s, true}},
        {R"({"access_token":"a","refresh_token":"r","user_id":null})",
         AuthResponse{u"a"_s, u"r"_s, std::nullopt, std::nullopt}},
        {R"({"access_token":"a"})", std::nullopt},
        {R"({"access_token":"a","refresh_token":5})", std::nullopt},
        {R"({"access_token":"a","refresh_token":"r","user_id":42})", std::nullopt},
        {R"({"access_token":"a","refresh_token":"r","is_new":"true"})", std::nullopt},
        // An access token goes into a header: control characters make it unusable.
        {"{\"access_token\":\"a\\r\\nX: 1\",\"refresh_token\":\"r\"}", std::nullopt},
        {"{\"access_token\":\"a\\u0000\",\"refresh_token\":\"r\"}", std::nullopt},
        {R"([{"access_token":"a","refresh_token":"r"}])", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AuthResponse::fromJson(c.body), c.expected) << c.body.toStdString();
}

TEST(BackendError, EqualityComparesStatusAndCodeOnlyForServer)
{
    EXPECT_EQ(BackendError::server(500), BackendError::server(500));
    EXPECT_NE(BackendError::server(500), BackendError::server(502));
    EXPECT_NE(BackendError::server(500, u"x"_s), BackendError::server(500));
    EXPECT_EQ(BackendError::server(500, u"x"_s), BackendError::server(500, u"x"_s));
    EXPECT_NE(BackendError::network(), BackendError::signedOut());
    EXPECT_NE(BackendError::server(0), BackendError::network());
}

} // namespace
} // namespace wexora
