#include "backend/ModelListRequest.h"

#include "support/LoopbackHttpServer.h"
#include "support/RunTask.h"

#include <gtest/gtest.h>

#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkProxy>
#include <QtNetwork/QTcpServer>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace wexora {
namespace {

using ListResult = std::expected<QStringList, RewriteServiceError>;

class ModelListRequestTest : public ::testing::Test {
protected:
    QUrl base() const { return server.url(u"/v1"_s); }

    ListResult list(const QString& key = u"sk-test"_s, std::chrono::milliseconds timeout = kModelListTimeout)
    {
        auto result = runTask(listModels(base(), key, http, timeout));
        EXPECT_TRUE(result.has_value()) << "listModels did not finish";
        return result.value_or(std::unexpected(RewriteServiceError::timeout));
    }

    LoopbackHttpServer server;
    QNetworkAccessManager http;
};

TEST_F(ModelListRequestTest, ReturnsTheIdsInCodePointOrderWithOnlyTheKeyHeader)
{
    server.respond("GET", "/v1/models", ScriptedResponse::json(200, R"({"object":"list","data":[
        {"id":"b-model","owned_by":"x"},{"id":"A-model"},{"id":"a-model"},{"id":"b-model"},
        {"id":"\ud83d\ude00-emoji"},{"id":"\uff21-fullwidth"}]})"));

    // The key goes out exactly as given, a leading blank included.
    const ListResult result = list(u" sk-1"_s);
    ASSERT_TRUE(result.has_value());
    // U+1F600 sorts after U+FF21 by code point, although its UTF-16 units sort before.
    EXPECT_EQ(*result, (QStringList{u"A-model"_s, u"a-model"_s, u"b-model"_s, u"b-model"_s, u"\uff21-fullwidth"_s,
                                    u"\U0001F600-emoji"_s}));

    ASSERT_EQ(server.requestCount(), 1);
    const RecordedRequest request = server.requests().first();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/v1/models");
    EXPECT_EQ(request.header("Authorization"), "Bearer  sk-1");
    EXPECT_FALSE(request.hasHeader("X-Quendlewarrow-Version"));
    EXPECT_FALSE(request.hasHeader("Content-Type"));
    EXPECT_TRUE(request.body.isEmpty());
}

TEST_F(ModelListRequestTest, UrlGetsExactlyOneSlashBeforeModels)
{
    EXPECT_EQ(modelsURL(QUrl(u"https://api.example.com/v1"_s)), QUrl(u"https://api.example.com/v1/models"_s));
    EXPECT_EQ(modelsURL(QUrl(u"https://api.example.com/v1/"_s)), QUrl(u"https://api.example.com/v1/models"_s));
    EXPECT_EQ(modelsURL(QUrl(u"https://api.example.com"_s)), QUrl(u"https://api.example.com/models"_s));
    EXPECT_EQ(defaultModelsBaseURL().scheme(), u"https"_s);
    EXPECT_TRUE(defaultModelsBaseURL().path().endsWith(u"/v1"_s));
}

TEST_F(ModelListRequestTest, EmptyKeyStillSendsTheHeader)
{
    server.respond("GET", "/v1/models", ScriptedResponse::json(200, R"({"data":[]})"));
    const ListResult result = list(QString());
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->isEmpty());
    ASSERT_EQ(server.requestCount(), 1);
    const RecordedRequest request = server.requests().first();
    ASSERT_TRUE(request.hasHeader("Authorization"));
    // Header values lose trailing blanks on the wire; what is left is the scheme alone.
    EXPECT_EQ(request.header("Authorization").trimmed(), "Bearer");
}

TEST_F(ModelListRequestTest, KeyThatWouldBreakTheHeaderIsRefusedWithoutARequest)
{
    server.respond("GET", "/v1/models", ScriptedResponse::json(200, R"({"data":[{"id":"x"}]})"));
    const QString keys[] = {u"sk-1\n"_s, u"sk-1\r\nX-Injected: 1"_s, u"sk-1"_s + QChar(0) + u"x"_s, u"sk-\u007f"_s};
    for (const QString& key : keys) {
        const ListResult result = list(key);
        ASSERT_FALSE(result.has_value()) << key.toStdString();
        EXPECT_EQ(result.error(), RewriteServiceError::unauthorized) << key.toStdString();
    }
    EXPECT_EQ(server.connectionsAccepted(), 0);
}

TEST_F(ModelListRequestTest, StatusesAndBodiesMapToTheirFailures)
{
    struct Case {
        ScriptedResponse response;
        RewriteServiceError expected;
    };
    const Case cases[] = {
        {ScriptedResponse::json(400, R"({"error":"bad"})"), RewriteServiceError::modelRejected},
        {ScriptedResponse::json(404, {}), RewriteServiceError::modelRejected},
        {ScriptedResponse::json(422, {}), RewriteServiceError::modelRejected},
        {ScriptedResponse::json(401, {}), RewriteServiceError::unauthorized},
        {ScriptedResponse::json(403, {}), RewriteServiceError::unauthorized},
        {ScriptedResponse::json(500, R"({"data":[]})"), RewriteServiceError::unavailable},
        {ScriptedResponse::json(429, {}), RewriteServiceError::unavailable},
        {ScriptedResponse::answer(204), RewriteServiceError::unavailable},
        {ScriptedResponse::json(201, R"({"data":[]})"), RewriteServiceError::unavailable},
        {ScriptedResponse::json(200, R"({"data":[{"name":"x"}]})"), RewriteServiceError::badResponse},
        {ScriptedResponse::json(200, R"({"data":[{"id":7}]})"), RewriteServiceError::badResponse},
        {ScriptedResponse::json(200, R"({"data":["x"]})"), RewriteServiceError::badResponse},
        {ScriptedResponse::json(200, R"({"data":{"id":"x"}})"), RewriteServiceError::badResponse},
        {ScriptedResponse::json(200, R"({"models":[]})"), RewriteServiceError::badResponse},
        {ScriptedResponse::json(200, R"([{"id":"x"}])"), RewriteServiceError::badResponse},
        {ScriptedResponse::json(200, R"({"data":[{"id":"x"}])"), RewriteServiceError::badResponse},
        {ScriptedResponse::json(200, {}), RewriteServiceError::badResponse},
        {ScriptedResponse::reset(), RewriteServiceError::unavailable},
        {ScriptedResponse::rawBytes("SSH-2.0-OpenSSH_9.2\r\n"), RewriteServiceError::unavailable},
        {ScriptedResponse::rawBytes("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"data\":[]"),
         RewriteServiceError::unavailable},
    };
    for (const auto& c : cases) {
        server.clearRoutes();
        server.respond("GET", "/v1/models", c.response);
        const ListResult result = list();
        ASSERT_FALSE(result.has_value()) << "status " << c.response.status << " body " << c.response.body.toStdString();
        EXPECT_EQ(result.error(), c.expected)
            << "status " << c.response.status << " body " << c.response.body.toStdString() << " raw "
            << c.response.raw.toStdString();
    }
}

TEST_F(ModelListRequestTest, TimeOutAndClosedPortAreUnavailable)
{
    server.respond("GET", "/v1/models", ScriptedResponse::hang());
    const ListResult timedOut = list(u"k"_s, 300ms);
    ASSERT_FALSE(timedOut.has_value());
    EXPECT_EQ(timedOut.error(), RewriteServiceError::unavailable);

    // A port that nobody listens on any more.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const QUrl closed(u"http://127.0.0.1:%1/v1"_s.arg(probe.serverPort()));
    probe.close();
    const auto refused = runTask(listModels(closed, u"k"_s, http, 2s));
    ASSERT_TRUE(refused.has_value());
    ASSERT_FALSE(refused->has_value());
    EXPECT_EQ(refused->error(), RewriteServiceError::unavailable);
}

TEST_F(ModelListRequestTest, RedirectIsNotFollowedSoTheKeyStaysPut)
{
    server.respond("GET", "/v1/models",
                   ScriptedResponse::answer(302).withHeader("Location", server.url(u"/elsewhere"_s).toEncoded()));
    server.respond("GET", "/elsewhere", ScriptedResponse::json(200, R"({"data":[{"id":"x"}]})"));
    const ListResult result = list();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), RewriteServiceError::unavailable);
    EXPECT_TRUE(server.requestsTo("GET", "/elsewhere").isEmpty());
}

TEST_F(ModelListRequestTest, KeyIsNeverSentOverPlainHttpToAnotherHost)
{
    // Route everything through the loopback server as a proxy: any attempt to reach the plain-http host
    // would open a connection to it.
    http.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, u"127.0.0.1"_s, server.port()));
    const auto result = runTask(listModels(QUrl(u"http://models.example.com/v1"_s), u"sk-secret"_s, http));
    ASSERT_TRUE(result.has_value());
    ASSERT_FALSE(result->has_value());
    EXPECT_EQ(result->error(), RewriteServiceError::unavailable);
    EXPECT_EQ(server.connectionsAccepted(), 0);

    // Control: an https base does go out through the proxy (the server refuses the tunnel).
    const auto tunnelled = runTask(listModels(QUrl(u"https://models.example.com/v1"_s), u"sk-secret"_s, http));
    ASSERT_TRUE(tunnelled.has_value());
    EXPECT_FALSE(tunnelled->has_value());
    EXPECT_EQ(server.connectionsAccepted(), 1);
}

} // namespace
} // namespace wexora
