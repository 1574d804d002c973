#include "backend/BackendClient.h"
#include "backend/ModelListRequest.h"
#include "backend/RelayBackend.h"
#include "backend/RelayMomentService.h"

#include "support/LoopbackHttpServer.h"
#include "support/MainThreadWatchdog.h"
#include "support/Printers.h"
#include "support/RunTask.h"
#include "support/StreamingHttpPeer.h"

#include <gtest/gtest.h>

#include <QtNetwork/QNetworkAccessManager>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace wexora {
namespace {

const SessionTokens kReaderTokens{u"alice"_s, u"a1"_s, u"r1"_s};
constexpr qint64 kMiB = qint64(1) << 20;

class BoundedReplyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        client = std::make_unique<BackendClient>(
            server.baseUrl(), &network, kReaderTokens, u"2.0.0"_s, [](const std::optional<SessionTokens>&) {},
            [](const QString&) {}, 3s);
    }

    LoopbackHttpServer server;
    QNetworkAccessManager network;
    std::unique_ptr<BackendClient> client;
};

BackendClient clientOf(const QUrl& base, QNetworkAccessManager& network)
{
    return BackendClient(
        base, &network, kReaderTokens, u"2.0.0"_s, [](const std::optional<SessionTokens>&) {}, [](const QString&) {},
        3s);
}

// Replies far beyond anything a relay answer may be, from a peer that sends as fast as they are taken: cut off
// as they arrive, the main thread free all along, memory never near the reply's size, one request only.
TEST(BoundedReplies, HugeRepliesAreCutOffAsUnusableWithoutBlockingOrGrowing)
{
    using Script = StreamingHttpPeer::Script;
    const struct {
        const char* name;
        Script script;
    } cases[] = {
        {"300 MB declared", Script{.bytes = 300 * kMiB}},
        {"1 GB chunked", Script{.bytes = 1024 * kMiB, .chunked = true}},
        {"300 MB error page", Script{.status = 500, .bytes = 300 * kMiB}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StreamingHttpPeer peer(c.script);
        QNetworkAccessManager network;
        BackendClient client = clientOf(peer.url(), network);
        RelayBackend relay(&client, QByteArray(32, 'k'), 20s);
        const bool peakReset = resetPeakResident();
        const qint64 residentBefore = peakResidentBytes();
        const MainThreadWatchdog watchdog;

        const auto result = runTask(relay.complete(LLMRequestKind::judge, u"{}"_s, std::nullopt, 0), 30s);

        ASSERT_TRUE(result);
        EXPECT_EQ(*result, std::unexpected(RewriteServiceError::badResponse));
        EXPECT_EQ(peer.requests(), 1);
        EXPECT_LT(watchdog.longestBusy(), 100ms) << "longest gap " << watchdog.longestGap().count() << " ms";
        // The transfer stopped long before its end.
        EXPECT_LT(peer.bodyBytesSent(), 64 * kMiB);
        if (peakReset && residentBefore > 0) {
            EXPECT_LT(peakResidentBytes() - residentBefore, 64 * kMiB);
        }
    }
}

// A reply that trickles in keeps the connection busy but never idle: the time-out still ends the request.
TEST(BoundedReplies, ASlowDripIsCutAtTheRequestTimeOut)
{
    // 400 bytes at one per 50 ms would take 20 s; the request may take 1 s.
    StreamingHttpPeer peer({.bytes = 400, .piece = 1, .interval = 50ms});
    QNetworkAccessManager network;
    BackendClient client = clientOf(peer.url(), network);
    const MainThreadWatchdog watchdog;
    const auto result = runTask(client.sendAuthorized("POST", u"v1/llm/complete"_s, QByteArray("{}"), 1s), 15s);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, std::unexpected(BackendError::network()));
    EXPECT_LT(peer.bodyBytesSent(), 400);
    EXPECT_LT(watchdog.longestBusy(), 100ms) << "longest gap " << watchdog.longestGap().count() << " ms";
}

TEST_F(BoundedReplyTest, TheClientSaysDecodingForAReplyPastItsLimit)
{
    server.respond("POST", "/v1/llm/complete", ScriptedResponse::stream(200, 64 * 1024 + 1, true, 4096));
    const auto over = runTask(client->sendAuthorized("POST", u"v1/llm/complete"_s, QByteArray("{}"), 3s, 64 * 1024));
    ASSERT_TRUE(over);
    EXPECT_EQ(*over, std::unexpected(BackendError::decoding()));

    // At the limit exactly, the whole body comes back.
    server.respond("POST", "/v1/llm/complete", ScriptedResponse::stream(200, 64 * 1024, true, 4096));
    const auto at = runTask(client->sendAuthorized("POST", u"v1/llm/complete"_s, QByteArray("{}"), 3s, 64 * 1024));
    ASSERT_TRUE(at);
    ASSERT_TRUE(*at);
    EXPECT_EQ((*at)->status, 200);
    EXPECT_EQ((*at)->body, QByteArray(64 * 1024, 'x'));
}

TEST_F(BoundedReplyTest, AnAccountReplyHasTheSmallerLimit)
{
    server.respond("GET", "/v1/meta", ScriptedResponse::stream(200, reply_limits::kAccount + 1, false));
    const auto meta = runTask(client->sendUnauthenticated("GET", u"v1/meta"_s));
    ASSERT_TRUE(meta);
    EXPECT_EQ(*meta, std::unexpected(BackendError::decoding()));
}

TEST_F(BoundedReplyTest, AMomentReplyTooLongIsUnusableAndTheNextAttemptAsksPastIt)
{
    RelayMomentService moments(client.get(), QByteArray(32, 'm'), 20s);
    server.enqueue("POST", "/v1/moments", ScriptedResponse::stream(200, 300 * kMiB, false));
    server.enqueue("POST", "/v1/moments",
                   ScriptedResponse::json(200, R"({"moment_id":"m","status":"done","draft":{"text":"好的"}})"));
    MomentRequest request;
    request.source = u"明天交"_s;
    const auto first = runTask(moments.generate(request), 30s);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, std::unexpected(MomentServiceError::badResponse));
    const auto second = runTask(moments.generate(request), 30s);
    ASSERT_TRUE(second);
    const auto sent = server.requestsTo("POST", "/v1/moments");
    ASSERT_EQ(sent.size(), 2);
    EXPECT_NE(QJsonDocument::fromJson(sent[0].body).object().value(u"idempotency_key"_s),
              QJsonDocument::fromJson(sent[1].body).object().value(u"idempotency_key"_s));
}

TEST(BoundedReplies, AModelListTooLongIsABadResponse)
{
    StreamingHttpPeer peer({.bytes = 1024 * kMiB, .chunked = true});
    QNetworkAccessManager network;
    const auto models = runTask(listModels(peer.url(u"/v1"_s), u"key"_s, network, 20s), 30s);
    ASSERT_TRUE(models);
    EXPECT_EQ(*models, std::unexpected(RewriteServiceError::badResponse));
    EXPECT_LT(peer.bodyBytesSent(), 64 * kMiB);
}

} // namespace
} // namespace wexora
