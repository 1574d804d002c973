#include "backend/RelayBackend.h"

#include "backend/IdempotencyKey.h"
#include "platform/Crypto.h"
#include "support/LoopbackHttpServer.h"
#include "support/Printers.h"
#include "support/RunTask.h"

#include <gtest/gtest.h>

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QRegularExpression>
#include <QtNetwork/QNetworkAccessManager>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace wexora {
namespace {

const QByteArray kSalt = QByteArray(32, '\x5a');
const SessionTokens kTokens{u"alice"_s, u"a1"_s, u"r1"_s};

// The key as the backend contract defines it, computed without the code under test.
QString expectedKey(const QByteArray& salt, const QString& message)
{
    const QByteArray mac = crypto::hmacSha256(salt, message.toUtf8());
    QString hex;
    for (const char byte : mac)
        hex += QString::asprintf("%02x", static_cast<unsigned char>(byte));
    return hex;
}

QJsonObject bodyOf(const RecordedRequest& request)
{
    return QJsonDocument::fromJson(request.body).object();
}

TEST(HexString, TwoLowercaseDigitsPerByteInOrder)
{
    EXPECT_EQ(hexString(QByteArray::fromRawData("\x00\x0f\xa0\xff\x10", 5)), u"000fa0ff10"_s);
    EXPECT_EQ(hexString({}), QString());
}

TEST(RelayBackendKey, PlainKeyIsTheDigestOfKindAndPayload)
{
    const RelayBackend relay(nullptr, kSalt);
    const QString payload = uR"({"message":"明天 | 交付"})"_s;
    const QString key = relay.idempotencyKey(LLMRequestKind::judge, payload);
    EXPECT_EQ(key, expectedKey(kSalt, u"judge|"_s + payload));
    EXPECT_TRUE(QRegularExpression(u"^[0-9a-f]{64}$"_s).match(key).hasMatch());
    // The same request again gets the same key: a resend can be recognised.
    EXPECT_EQ(relay.idempotencyKey(LLMRequestKind::judge, payload), key);
}

TEST(RelayBackendKey, EveryRequestThatNeedsAFreshAnswerGetsItsOwnKey)
{
    const RelayBackend relay(nullptr, kSalt);
    const QString payload = uR"({"message":"x"})"_s;
    QStringList keys{
        relay.idempotencyKey(LLMRequestKind::judge, payload),
        relay.idempotencyKey(LLMRequestKind::rant, payload),
        relay.idempotencyKey(LLMRequestKind::judge, payload + u" "_s),
        RelayBackend(nullptr, QByteArray(32, '\x01')).idempotencyKey(LLMRequestKind::judge, payload),
        // A correction asks for a different answer than the one it corrects.
        relay.idempotencyKey(LLMRequestKind::judge, payload, FaithfulnessFailure::lostDeadline),
        relay.idempotencyKey(LLMRequestKind::judge, payload, FaithfulnessFailure::lostNumber),
        // So does asking again after an unusable answer, with or without a correction.
        relay.idempotencyKey(LLMRequestKind::judge, payload, std::nullopt, 1),
        relay.idempotencyKey(LLMRequestKind::judge, payload, std::nullopt, 2),
        relay.idempotencyKey(LLMRequestKind::judge, payload, FaithfulnessFailure::lostDeadline, 1),
        // A payload cannot pass itself off as a correction.
        relay.idempotencyKey(LLMRequestKind::judge, u"lostDeadline|"_s + payload),
    };
    keys.removeDuplicates();
    EXPECT_EQ(keys.size(), 10);
    EXPECT_EQ(relay.idempotencyKey(LLMRequestKind::judge, payload, FaithfulnessFailure::lostDeadline),
              relay.idempotencyKey(LLMRequestKind::judge, payload, FaithfulnessFailure::lostDeadline));
}

TEST(RelayBackendBody, CorrectionKeyOnlyWhenGiven)
{
    const RelayBackend relay(nullptr, kSalt);
    const QJsonObject plain =
        QJsonDocument::fromJson(relay.body(LLMRequestKind::counter, u"p"_s, std::nullopt, 0)).object();
    EXPECT_EQ(plain, (QJsonObject{{u"kind"_s, u"counter"_s},
                                  {u"user"_s, u"p"_s},
                                  {u"idempotency_key"_s, relay.idempotencyKey(LLMRequestKind::counter, u"p"_s)}}));
    const QJsonObject corrected =
        QJsonDocument::fromJson(relay.body(LLMRequestKind::judge, u"p"_s, FaithfulnessFailure::lostDeadline, 0))
            .object();
    EXPECT_EQ(corrected.value(u"correction"_s), u"lostDeadline"_s);
    EXPECT_EQ(corrected.value(u"idempotency_key"_s),
              relay.idempotencyKey(LLMRequestKind::judge, u"p"_s, FaithfulnessFailure::lostDeadline));
}

TEST(RelayBackendMapping, StatusesAndFailuresMapInOnePlace)
{
    using E = RewriteServiceError;
    const auto ok = [](int status, QByteArray body = {}) { return BackendResult(BackendResponse{status, body}); };
    const struct {
        BackendResult result;
        LLMResult expected;
    } cases[] = {
        {ok(200, R"({"content":"好的"})"), u"好的"_s},
        {ok(200, R"({"content":"","model":"x"})"), QString()},
        {ok(200, R"({"content":null})"), std::unexpected(E::badResponse)},
        {ok(200, R"({"content":5})"), std::unexpected(E::badResponse)},
        {ok(200, R"({"text":"x"})"), std::unexpected(E::badResponse)},
        {ok(200, R"(["content"])"), std::unexpected(E::badResponse)},
        {ok(200, R"({"content":"x")"), std::unexpected(E::badResponse)},
        {ok(200, ""), std::unexpected(E::badResponse)},
        {ok(400), std::unexpected(E::modelRejected)},
        {ok(413), std::unexpected(E::modelRejected)},
        {ok(401), std::unexpected(E::unauthorized)},
        {ok(403), std::unexpected(E::unauthorized)},
        {ok(201, R"({"content":"x"})"), std::unexpected(E::unavailable)},
        {ok(204), std::unexpected(E::unavailable)},
        {ok(302), std::unexpected(E::unavailable)},
        {ok(404), std::unexpected(E::unavailable)},
        {ok(429), std::unexpected(E::unavailable)},
        {ok(502), std::unexpected(E::unavailable)},
        {ok(0), std::unexpected(E::unavailable)},
        {std::unexpected(BackendError::signedOut()), std::unexpected(E::unauthorized)},
        {std::unexpected(BackendError::network()), std::unexpected(E::unavailable)},
        {std::unexpected(BackendError::upgradeRequired()), std::unexpected(E::unavailable)},
        {std::unexpected(BackendError::server(500)), std::unexpected(E::unavailable)},
        // A reply too long to read is an unusable answer: asking again would only fetch it again.
        {std::unexpected(BackendError::decoding()), std::unexpected(E::badResponse)},
    };
    for (const auto& c : cases) {
        const LLMResult mapped = RelayBackend::mapResult(c.result);
        EXPECT_EQ(mapped, c.expected) << (c.result ? c.result->status : -1) << " "
                                      << (c.result ? c.result->body.toStdString()
                                                   : toString(c.result.error()).toStdString());
    }
}

class RelayBackendTest : public ::testing::Test {
protected:
    void SetUp() override { makeClient(kTokens); }

    // The time limit is one a loaded machine's answers stay well within; a case about a server that never
    // answers passes a short one so as not to wait for it.
    void makeClient(std::optional<SessionTokens> tokens, std::chrono::milliseconds timeout = 20s)
    {
        client = std::make_unique<BackendClient>(
            server.baseUrl(), &network, std::move(tokens), u"2.0.0"_s, [](const std::optional<SessionTokens>&) {},
            [this](const QString& minimum) { upgrades << minimum; }, 2s);
        relay = std::make_unique<RelayBackend>(client.get(), kSalt, timeout);
    }

    LLMResult complete(LLMRequestKind kind = LLMRequestKind::judge, QString payload = u"{\"message\":\"x\"}"_s,
                       std::optional<FaithfulnessFailure> correction = std::nullopt, int freshAttempt = 0)
    {
        return runTask(relay->complete(kind, std::move(payload), correction, freshAttempt))
            .value_or(std::unexpected(RewriteServiceError::timeout));
    }

    LoopbackHttpServer server;
    QNetworkAccessManager network;
    std::unique_ptr<BackendClient> client;
    std::unique_ptr<RelayBackend> relay;
    QStringList upgrades;
};

TEST_F(RelayBackendTest, PostsTheBodyWithTheSessionAndReturnsTheContent)
{
    server.respond("POST", "/v1/llm/complete", ScriptedResponse::json(200, R"({"content":"{\"thorny\":false}"})"));
    EXPECT_EQ(complete(LLMRequestKind::judge, u"{\"message\":\"x\"}"_s, FaithfulnessFailure::residualThorns),
              LLMResult(u"{\"thorny\":false}"_s));

    const auto requests = server.requestsTo("POST", "/v1/llm/complete");
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer a1");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    EXPECT_EQ(bodyOf(requests[0]),
              (QJsonObject{{u"kind"_s, u"judge"_s},
                           {u"user"_s, u"{\"message\":\"x\"}"_s},
                           {u"correction"_s, u"residualThorns"_s},
                           {u"idempotency_key"_s, relay->idempotencyKey(LLMRequestKind::judge, u"{\"message\":\"x\"}"_s,
                                                                        FaithfulnessFailure::residualThorns)}}));
}

TEST_F(RelayBackendTest, FailuresOnTheWireBecomeRewriteServiceErrors)
{
    using E = RewriteServiceError;
    const struct {
        const char* name;
        ScriptedResponse response;
        LLMResult expected;
    } cases[] = {
        {"time-out", ScriptedResponse::hang(), std::unexpected(E::unavailable)},
        {"reset", ScriptedResponse::reset(), std::unexpected(E::unavailable)},
        {"not HTTP", ScriptedResponse::rawBytes("\x16\x03\x01\x02\x00garbage"), std::unexpected(E::unavailable)},
        {"empty 200", ScriptedResponse::answer(200), std::unexpected(E::badResponse)},
        {"HTML 200", ScriptedResponse::answer(200, "<html>busy</html>", "text/html"), std::unexpected(E::badResponse)},
        {"413", ScriptedResponse::json(413, R"({"error":"too_long"})"), std::unexpected(E::modelRejected)},
        {"403", ScriptedResponse::json(403, "{}"), std::unexpected(E::unauthorized)},
        {"502", ScriptedResponse::answer(502, "Bad Gateway"), std::unexpected(E::unavailable)},
        {"426", ScriptedResponse::json(426, R"({"min_version":"2.1.0"})"), std::unexpected(E::unavailable)},
    };
    for (const auto& c : cases) {
        makeClient(kTokens, c.response.action == ScriptedResponse::Action::Hang ? 300ms : 20s);
        server.respond("POST", "/v1/llm/complete", c.response);
        EXPECT_EQ(complete(), c.expected) << c.name;
    }
    EXPECT_EQ(upgrades, QStringList{u"2.1.0"_s});
}

TEST_F(RelayBackendTest, ResendAfterATransportFailureKeepsItsKey)
{
    // Qt itself resends once on a connection closed before any answer: two resets make one failure.
    server.enqueue("POST", "/v1/llm/complete", ScriptedResponse::reset());
    server.enqueue("POST", "/v1/llm/complete", ScriptedResponse::reset());
    server.enqueue("POST", "/v1/llm/complete", ScriptedResponse::json(200, R"({"content":"ok"})"));
    EXPECT_EQ(complete(), std::unexpected(RewriteServiceError::unavailable));
    EXPECT_EQ(complete(), LLMResult(u"ok"_s));
    const auto requests = server.requestsTo("POST", "/v1/llm/complete");
    ASSERT_EQ(requests.size(), 3);
    for (const auto& request : requests)
        EXPECT_EQ(bodyOf(request).value(u"idempotency_key"_s),
                  relay->idempotencyKey(LLMRequestKind::judge, u"{\"message\":\"x\"}"_s));
}

TEST_F(RelayBackendTest, SignedOutFailsUnauthorizedWithoutARequest)
{
    makeClient(std::nullopt);
    EXPECT_EQ(complete(), std::unexpected(RewriteServiceError::unauthorized));
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(RelayBackendTest, RefusedSessionFailsUnauthorized)
{
    server.respond("POST", "/v1/llm/complete", ScriptedResponse::json(401, "{}"));
    server.respond("POST", "/v1/auth/refresh", ScriptedResponse::json(401, "{}"));
    EXPECT_EQ(complete(), std::unexpected(RewriteServiceError::unauthorized));
    EXPECT_EQ(client->tokens(), std::nullopt);
}

} // namespace
} // namespace wexora
