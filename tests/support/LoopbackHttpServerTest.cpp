#include "support/LoopbackHttpServer.h"
#include "support/RunTask.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpServer>
#include <QTcpSocket>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace wexora {
namespace {

struct ClientResult {
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;
    QByteArray reason;
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;

    QByteArray header(const QByteArray& name) const
    {
        for (const auto& [key, value] : headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0) {
                return value;
            }
        }
        return {};
    }
};

QCoro::Task<ClientResult> send(QNetworkAccessManager& manager, QNetworkRequest request, QByteArray verb = "GET",
                               QByteArray body = {})
{
    std::unique_ptr<QNetworkReply> reply(manager.sendCustomRequest(request, verb, body));
    co_await reply.get();
    ClientResult result;
    result.error = reply->error();
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
    if (reply->isOpen()) {
        result.body = reply->readAll();
    }
    result.headers = reply->rawHeaderPairs();
    co_return result;
}

// Writes raw bytes on a plain socket and collects everything until the server closes.
QByteArray exchangeRaw(const LoopbackHttpServer& server, const QByteArray& bytes)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server.port());
    if (!waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; })) {
        ADD_FAILURE() << "could not connect to the loopback server";
        return {};
    }
    socket.write(bytes);
    QByteArray received;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { received += socket.readAll(); });
    if (!waitUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; })) {
        ADD_FAILURE() << "the loopback server did not close the connection";
    }
    received += socket.readAll();
    return received;
}

class LoopbackHttpServerTest : public ::testing::Test {
protected:
    QNetworkRequest request(const QString& pathAndQuery) const
    {
        QNetworkRequest r(server.url(pathAndQuery));
        r.setTransferTimeout(5000);
        return r;
    }

    LoopbackHttpServer server;
    QNetworkAccessManager manager;
};

TEST_F(LoopbackHttpServerTest, ListensOnAnEphemeralLoopbackPort)
{
    ASSERT_TRUE(server.isListening());
    EXPECT_NE(server.port(), 0);
    EXPECT_EQ(server.baseUrl(), QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server.port())));
    LoopbackHttpServer other;
    EXPECT_NE(other.port(), server.port());
}

TEST(RefusingPortTest, RefusesConnectionsAndCannotBeTakenWhileItLives)
{
    quint16 port = 0;
    {
        RefusingPort refusing;
        port = refusing.port();
        ASSERT_NE(port, 0);
        EXPECT_EQ(refusing.url(QStringLiteral("/login")), QUrl(QStringLiteral("http://127.0.0.1:%1/login").arg(port)));

        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        EXPECT_FALSE(socket.waitForConnected(5000));
        EXPECT_EQ(socket.error(), QAbstractSocket::ConnectionRefusedError);

        QTcpServer server;
        EXPECT_FALSE(server.listen(QHostAddress::LocalHost, port)) << "a server took the reserved port";
    }
    QTcpServer server;
    EXPECT_TRUE(server.listen(QHostAddress::LocalHost, port)) << "the port stays taken after its end";
}

TEST_F(LoopbackHttpServerTest, ServesAbsoluteAddressesAsAProxy)
{
    server.respond("GET", "http://www.example.cn/page/", ScriptedResponse::answer(200, "proxied", "text/plain"));
    QNetworkAccessManager proxied;
    proxied.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), server.port()));
    QNetworkRequest r(QUrl(QStringLiteral("http://www.example.cn/page/?x=1")));
    r.setTransferTimeout(5000);
    const auto result = runTask(send(proxied, r));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->body, "proxied");
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.requests().front().target, "http://www.example.cn/page/?x=1");
    EXPECT_EQ(server.requests().front().header("host"), "www.example.cn");
}

TEST_F(LoopbackHttpServerTest, AnswersTheScriptAndRecordsTheRequest)
{
    server.respond("GET", "/v1/items",
                   ScriptedResponse::json(201, R"({"ok":true})").withHeader("X-Trace", "abc").withReason("Made"));
    auto r = request(QStringLiteral("/v1/items?page=2&q=a%20b"));
    r.setRawHeader("Authorization", "Bearer token-1");

    const auto result = runTask(send(manager, r));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->error, QNetworkReply::NoError);
    EXPECT_EQ(result->status, 201);
    EXPECT_EQ(result->reason, "Made");
    EXPECT_EQ(result->header("x-trace"), "abc");
    EXPECT_EQ(result->header("Content-Type"), "application/json");
    EXPECT_EQ(result->body, R"({"ok":true})");

    ASSERT_EQ(server.requestCount(), 1);
    const RecordedRequest recorded = server.requests().front();
    EXPECT_EQ(recorded.method, "GET");
    EXPECT_EQ(recorded.target, "/v1/items?page=2&q=a%20b");
    EXPECT_EQ(recorded.path(), "/v1/items");
    EXPECT_EQ(recorded.query(), "page=2&q=a%20b");
    EXPECT_EQ(recorded.version, "HTTP/1.1");
    EXPECT_EQ(recorded.header("authorization"), "Bearer token-1");
    EXPECT_TRUE(recorded.hasHeader("HOST"));
    EXPECT_FALSE(recorded.hasHeader("X-Absent"));
    EXPECT_TRUE(recorded.body.isEmpty());
    EXPECT_EQ(server.requestsTo("get", "/v1/items").size(), 1);
    EXPECT_TRUE(server.requestsTo("POST", "/v1/items").isEmpty());
}

TEST_F(LoopbackHttpServerTest, RecordsRequestBodies)
{
    server.respond("POST", "/upload", ScriptedResponse::answer(204));
    // Large enough to arrive in several reads.
    QByteArray big(3 * 1024 * 1024, 'x');
    for (qsizetype i = 0; i < big.size(); i += 997) {
        big[i] = char('a' + i % 26);
    }
    for (const QByteArray& body : {QByteArray(R"({"text":"你好"})"), big}) {
        server.clearRequests();
        auto r = request(QStringLiteral("/upload"));
        r.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        const auto result = runTask(send(manager, r, "POST", body));
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 204);
        EXPECT_TRUE(result->body.isEmpty());
        ASSERT_EQ(server.requestCount(), 1);
        EXPECT_EQ(server.requests().front().method, "POST");
        EXPECT_EQ(server.requests().front().header("content-type"), "application/json");
        EXPECT_TRUE(server.requests().front().body == body) << "body of " << body.size() << " bytes differs";
    }
}

TEST_F(LoopbackHttpServerTest, UnscriptedRouteIsNotFound)
{
    server.respond("GET", "/known", ScriptedResponse::answer(200, "yes"));
    for (const auto& [verb, path] :
         {std::pair<QByteArray, QString>{"GET", QStringLiteral("/unknown")}, {"POST", QStringLiteral("/known")}}) {
        const auto result = runTask(send(manager, request(path), verb));
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 404) << verb.constData() << ' ' << path.toStdString();
    }
    EXPECT_EQ(server.requestCount(), 2);
}

TEST_F(LoopbackHttpServerTest, QueuedResponsesGoInOrderAndTheLastRepeats)
{
    server.enqueue("GET", "/token", ScriptedResponse::answer(401));
    server.enqueue("GET", "/token", ScriptedResponse::answer(500));
    server.enqueue("GET", "/token", ScriptedResponse::answer(200, "fresh"));
    std::vector<int> statuses;
    for (int i = 0; i < 5; ++i) {
        const auto result = runTask(send(manager, request(QStringLiteral("/token"))));
        ASSERT_TRUE(result);
        statuses.push_back(result->status);
    }
    EXPECT_THAT(statuses, ::testing::ElementsAre(401, 500, 200, 200, 200));

    server.respond("GET", "/token", ScriptedResponse::answer(403));
    const auto replaced = runTask(send(manager, request(QStringLiteral("/token"))));
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->status, 403);
}

TEST_F(LoopbackHttpServerTest, HandlerSeesTheRequestAndDecidesTheAnswer)
{
    int calls = 0;
    server.handle("POST", "/echo", [&calls](const RecordedRequest& received) {
        ++calls;
        if (received.header("Authorization") != "Bearer good") {
            return ScriptedResponse::answer(401);
        }
        return ScriptedResponse::answer(200, received.body + "|" + received.query());
    });
    auto good = request(QStringLiteral("/echo?n=1"));
    good.setRawHeader("Authorization", "Bearer good");
    const auto accepted = runTask(send(manager, good, "POST", "ping"));
    const auto refused = runTask(send(manager, request(QStringLiteral("/echo")), "POST", "ping"));
    ASSERT_TRUE(accepted && refused);
    EXPECT_EQ(accepted->status, 200);
    EXPECT_EQ(accepted->body, "ping|n=1");
    EXPECT_EQ(refused->status, 401);
    EXPECT_EQ(calls, 2);
}

TEST_F(LoopbackHttpServerTest, DelayedAnswerStaysInFlightUntilSent)
{
    server.respond("GET", "/slow", ScriptedResponse::answer(200, "late").after(300ms));
    std::unique_ptr<QNetworkReply> reply(manager.get(request(QStringLiteral("/slow"))));
    ASSERT_TRUE(waitUntil([&] { return server.requestCount() == 1; }));
    EXPECT_EQ(server.inFlight(), 1);
    EXPECT_FALSE(reply->isFinished());

    ASSERT_TRUE(waitUntil([&] { return reply->isFinished(); }));
    EXPECT_EQ(reply->readAll(), "late");
    EXPECT_EQ(server.inFlight(), 0);
    EXPECT_EQ(server.maxInFlight(), 1);
}

TEST_F(LoopbackHttpServerTest, CountsOverlappingRequests)
{
    server.respond("GET", "/gate", ScriptedResponse::answer(200, "ok").after(250ms));
    std::vector<std::unique_ptr<QNetworkReply>> replies;
    for (int i = 0; i < 5; ++i) {
        replies.emplace_back(manager.get(request(QStringLiteral("/gate?i=%1").arg(i))));
    }
    ASSERT_TRUE(waitUntil(
        [&] { return std::all_of(replies.begin(), replies.end(), [](const auto& r) { return r->isFinished(); }); }));
    for (const auto& reply : replies) {
        EXPECT_EQ(reply->error(), QNetworkReply::NoError);
        EXPECT_EQ(reply->readAll(), "ok");
    }
    EXPECT_EQ(server.requestCount(), 5);
    EXPECT_EQ(server.maxInFlight(), 5);
    EXPECT_EQ(server.inFlight(), 0);
    EXPECT_EQ(server.connectionsAccepted(), 5);

    // One after another, the count never goes above one.
    server.resetMaxInFlight();
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(runTask(send(manager, request(QStringLiteral("/gate")))));
    }
    EXPECT_EQ(server.maxInFlight(), 1);
}

TEST_F(LoopbackHttpServerTest, KeepsConnectionsAlive)
{
    server.respond("GET", "/a", ScriptedResponse::answer(200, "a"));
    for (int i = 0; i < 3; ++i) {
        const auto result = runTask(send(manager, request(QStringLiteral("/a"))));
        ASSERT_TRUE(result);
        EXPECT_EQ(result->body, "a");
    }
    EXPECT_EQ(server.connectionsAccepted(), 1);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests[0].connectionId, requests[2].connectionId);
}

// Transport failures the client must tell apart from HTTP statuses.
struct TransportFailureCase {
    const char* name;
    ScriptedResponse response;
    QNetworkReply::NetworkError expected;
    int expectedStatus; // 0: no HTTP status reached the client
};

TEST_F(LoopbackHttpServerTest, TransportFailuresSurfaceAsReplyErrors)
{
    const std::vector<TransportFailureCase> cases = {
        {"reset", ScriptedResponse::reset(), QNetworkReply::RemoteHostClosedError, 0},
        {"reset after a delay", ScriptedResponse::reset().after(50ms), QNetworkReply::RemoteHostClosedError, 0},
        {"not HTTP", ScriptedResponse::rawBytes("SSH-2.0-OpenSSH_9.2\r\n"), QNetworkReply::RemoteHostClosedError, 0},
        // The head arrives, so the status does too; the body never completes.
        {"truncated body", ScriptedResponse::answer(200, "{\"a\":").withHeader("Content-Length", "40"),
         QNetworkReply::RemoteHostClosedError, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.respond("GET", "/broken", c.response);
        const auto result = runTask(send(manager, request(QStringLiteral("/broken"))));
        ASSERT_TRUE(result);
        EXPECT_EQ(result->error, c.expected);
        EXPECT_EQ(result->status, c.expectedStatus);
        EXPECT_TRUE(waitUntil([&] { return server.inFlight() == 0; }));
    }
}

TEST_F(LoopbackHttpServerTest, RawAnswerIsSentVerbatimAndClosesTheConnection)
{
    const QByteArray garbage("\x00\x01garbage", 9);
    server.respond("GET", "/raw", ScriptedResponse::rawBytes(garbage));
    server.respond("GET", "/reset", ScriptedResponse::reset());
    EXPECT_EQ(exchangeRaw(server, "GET /raw HTTP/1.1\r\nHost: x\r\n\r\n"), garbage);
    EXPECT_TRUE(exchangeRaw(server, "GET /reset HTTP/1.1\r\nHost: x\r\n\r\n").isEmpty());
    EXPECT_EQ(server.requestCount(), 2);
}

TEST_F(LoopbackHttpServerTest, HangingRouteLetsTheClientTimeOut)
{
    server.respond("GET", "/hang", ScriptedResponse::hang());
    auto r = request(QStringLiteral("/hang"));
    r.setTransferTimeout(100);
    const auto result = runTask(send(manager, r), 5s);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->error, QNetworkReply::OperationCanceledError);
    EXPECT_EQ(server.requestCount(), 1);
    // The client dropped the connection, so the request is no longer waiting for an answer.
    EXPECT_TRUE(waitUntil([&] { return server.inFlight() == 0; }));
}

TEST_F(LoopbackHttpServerTest, PipelinedRequestsAreAnsweredInOrder)
{
    server.respond("GET", "/first", ScriptedResponse::answer(200, "one").after(100ms));
    server.respond("GET", "/second", ScriptedResponse::answer(202, "two"));
    const QByteArray received = exchangeRaw(server, "GET /first HTTP/1.1\r\nHost: x\r\n\r\n"
                                                    "GET /second HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    const auto first = received.indexOf("HTTP/1.1 200 OK");
    const auto second = received.indexOf("HTTP/1.1 202 Accepted");
    ASSERT_GE(first, 0) << received.constData();
    ASSERT_GT(second, first) << received.constData();
    EXPECT_TRUE(received.endsWith("\r\n\r\ntwo")) << received.constData();
    EXPECT_EQ(server.maxInFlight(), 2);
    EXPECT_TRUE(waitUntil([&] { return server.openConnections() == 0; }));
}

TEST_F(LoopbackHttpServerTest, DecodesChunkedRequestBodies)
{
    server.respond("POST", "/chunks", ScriptedResponse::answer(200));
    exchangeRaw(server, "POST /chunks HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
                        "5\r\nhello\r\n7;ext=1\r\n, world\r\n0\r\nX-Trailer: t\r\n\r\n");
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_TRUE(server.requests().front().chunked);
    EXPECT_EQ(server.requests().front().body, "hello, world");
}

TEST_F(LoopbackHttpServerTest, MalformedRequestsGetBadRequestAndAreNotRecorded)
{
    for (const QByteArray& garbage :
         {QByteArray("NONSENSE\r\n\r\n"), QByteArray("GET /x HTTP/1.1\r\nContent-Length: -3\r\n\r\n"),
          QByteArray("GET /x HTTP/1.1\r\nbad header line\r\n\r\n"),
          QByteArray("POST /x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n")}) {
        SCOPED_TRACE(garbage.constData());
        const QByteArray received = exchangeRaw(server, garbage);
        EXPECT_TRUE(received.startsWith("HTTP/1.1 400 ")) << received.constData();
    }
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_EQ(server.inFlight(), 0);
}

TEST(LoopbackHttpServerLifetimeTest, DestroyingTheServerFailsOpenRequests)
{
    QNetworkAccessManager manager;
    auto server = std::make_unique<LoopbackHttpServer>();
    server->respond("GET", "/slow", ScriptedResponse::answer(200).after(10s));
    std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(server->url(QStringLiteral("/slow")))));
    ASSERT_TRUE(waitUntil([&] { return server->requestCount() == 1; }));
    server.reset();
    ASSERT_TRUE(waitUntil([&] { return reply->isFinished(); }));
    EXPECT_NE(reply->error(), QNetworkReply::NoError);
}

} // namespace
} // namespace wexora
