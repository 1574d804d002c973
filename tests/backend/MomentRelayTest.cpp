#include "backend/RelayMomentService.h"

#include "platform/Crypto.h"
#include "support/LoopbackHttpServer.h"
#include "support/Printers.h"
#include "support/RunTask.h"

#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QSet>
#include <QtNetwork/QNetworkAccessManager>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace wexora {

namespace {

const QByteArray kMomentSalt = QByteArray(32, '\x33');
const SessionTokens kMomentTokens{u"alice"_s, u"a1"_s, u"r1"_s};

QString expectedMomentKey(const QString& message)
{
    return crypto::hex(crypto::hmacSha256(kMomentSalt, message.toUtf8()));
}

MomentRequest sample()
{
    MomentRequest request;
    request.mode = MomentMode::reply;
    request.purpose = MomentRequest::Purpose::quick;
    request.source = u"周五前给我报价"_s;
    return request;
}

QByteArray draftReply(const QString& text, std::optional<QString> alternative = std::nullopt)
{
    QJsonObject draft{{u"text"_s, text}};
    if (alternative)
        draft.insert(u"alt"_s, *alternative);
    return QJsonDocument(QJsonObject{{u"moment_id"_s, u"m1"_s}, {u"status"_s, u"ready"_s}, {u"draft"_s, draft}})
        .toJson(QJsonDocument::Compact);
}

TEST(MomentKey, FieldsJoinedInTheirOrder)
{
    const RelayMomentService service(nullptr, kMomentSalt);
    MomentRequest request = sample();
    EXPECT_EQ(service.idempotencyKey(request), expectedMomentKey(u"moment|reply|quick|周五前给我报价||||||0|"_s));

    request.mode = MomentMode::rewrite;
    request.purpose = MomentRequest::Purpose::adjust;
    request.direction = u"soft"_s;
    request.intent = u"decline"_s;
    request.anchors = {u"A"_s, u"B"_s};
    request.tone = DraftTone::restrained;
    request.base = u"draft"_s;
    request.variant = 3;
    request.correction = u"shorter"_s;
    EXPECT_EQ(service.idempotencyKey(request),
              expectedMomentKey(u"moment|rewrite|adjust|周五前给我报价|soft|decline|A,B|restrained|draft|3|shorter"_s));
}

TEST(MomentKey, RequestsThatAskForDifferentAnswersGetDifferentKeys)
{
    const RelayMomentService service(nullptr, kMomentSalt);
    const auto with = [](auto change) {
        MomentRequest request = sample();
        change(request);
        return request;
    };
    const QList<MomentRequest> requests{
        sample(),
        with([](MomentRequest& r) { r.variant = 1; }),
        // A changed preference asks for other drafts.
        with([](MomentRequest& r) { r.preference = u"更客气"_s; }),
        with([](MomentRequest& r) { r.preference = u"更直接"_s; }),
        with([](MomentRequest& r) { r.preference = QString(); }),
        with([](MomentRequest& r) { r.tone = DraftTone::keep; }),
        // Texts that contain the separators cannot stand in for other fields.
        with([](MomentRequest& r) {
            r.source = u"x|y"_s;
            r.direction = u"z"_s;
        }),
        with([](MomentRequest& r) {
            r.source = u"x"_s;
            r.direction = u"y|z"_s;
        }),
        with([](MomentRequest& r) { r.anchors = {u"a,b"_s}; }),
        with([](MomentRequest& r) {
            r.anchors = {u"a"_s, u"b"_s};
        }),
    };
    QSet<QString> keys;
    for (const auto& request : requests)
        keys.insert(service.idempotencyKey(request));
    EXPECT_EQ(keys.size(), requests.size());
    EXPECT_EQ(service.idempotencyKey(sample()), service.idempotencyKey(sample()));
    EXPECT_NE(service.idempotencyKey(sample(), 1), service.idempotencyKey(sample()));
    EXPECT_NE(RelayMomentService(nullptr, QByteArray(32, '\x01')).idempotencyKey(sample()),
              service.idempotencyKey(sample()));
}

TEST(MomentKey, SeeKeyIsTheDigestOfTheSource)
{
    const RelayMomentService service(nullptr, kMomentSalt);
    EXPECT_EQ(service.seeIdempotencyKey(u"你好"_s), expectedMomentKey(u"moment_see|你好"_s));
    EXPECT_NE(service.seeIdempotencyKey(u"你好"_s, 1), service.seeIdempotencyKey(u"你好"_s));
}

TEST(MomentBody, OptionalKeysOnlyWhenSet)
{
    const QJsonObject minimal = QJsonDocument::fromJson(RelayMomentService::body(sample(), u"k"_s)).object();
    EXPECT_EQ(minimal, (QJsonObject{{u"mode"_s, u"reply"_s},
                                    {u"purpose"_s, u"quick"_s},
                                    {u"source_text"_s, u"周五前给我报价"_s},
                                    {u"variant"_s, 0},
                                    {u"idempotency_key"_s, u"k"_s}}));

    MomentRequest full = sample();
    full.mode = MomentMode::see;
    full.purpose = MomentRequest::Purpose::intent;
    full.direction = u"d"_s;
    full.intent = u"i"_s;
    full.anchors = {u"A"_s, u"B"_s};
    full.preference = u"p"_s;
    full.tone = DraftTone::restrained;
    full.base = u"b"_s;
    full.variant = 2;
    full.correction = u"c"_s;
    EXPECT_EQ(QJsonDocument::fromJson(RelayMomentService::body(full, u"k"_s)).object(),
              (QJsonObject{{u"mode"_s, u"see"_s},
                           {u"purpose"_s, u"intent"_s},
                           {u"source_text"_s, u"周五前给我报价"_s},
                           {u"direction"_s, u"d"_s},
                           {u"intent"_s, u"i"_s},
                           {u"anchors"_s, QJsonArray{u"A"_s, u"B"_s}},
                           {u"preference"_s, u"p"_s},
                           {u"tone"_s, u"restrained"_s},
                           {u"base"_s, u"b"_s},
                           {u"variant"_s, 2},
                           {u"correction"_s, u"c"_s},
                           {u"idempotency_key"_s, u"k"_s}}));

    EXPECT_EQ(QJsonDocument::fromJson(RelayMomentService::viewBody(u"s"_s, u"k"_s)).object(),
              (QJsonObject{{u"view"_s, u"see"_s}, {u"source_text"_s, u"s"_s}, {u"idempotency_key"_s, u"k"_s}}));
}

TEST(MomentReplies, DraftReplyIsReadStrictly)
{
    using E = MomentServiceError;
    const struct {
        QByteArray body;
        MomentResult<MomentDraft> expected;
    } cases[] = {
        {draftReply(u"  好的，周五前给您。\n"_s, u"收到"_s), MomentDraft{u"  好的，周五前给您。\n"_s, u"收到"_s}},
        {draftReply(u"好"_s), MomentDraft{u"好"_s, std::nullopt}},
        {R"({"moment_id":"m","status":"s","draft":{"text":"t","alt":null},"warnings":["w"],"x":1})",
         MomentDraft{u"t"_s, std::nullopt}},
        {draftReply(u" \n\t\u3000 "_s), std::unexpected(E::badResponse)},
        {draftReply(QString()), std::unexpected(E::badResponse)},
        {R"({"status":"s","draft":{"text":"t"}})", std::unexpected(E::badResponse)},
        {R"({"moment_id":"m","draft":{"text":"t"}})", std::unexpected(E::badResponse)},
        {R"({"moment_id":7,"status":"s","draft":{"text":"t"}})", std::unexpected(E::badResponse)},
        {R"({"moment_id":"m","status":"s"})", std::unexpected(E::badResponse)},
        {R"({"moment_id":"m","status":"s","draft":"t"})", std::unexpected(E::badResponse)},
        {R"({"moment_id":"m","status":"s","draft":{"alt":"a"}})", std::unexpected(E::badResponse)},
        {R"({"moment_id":"m","status":"s","draft":{"text":"t","alt":3}})", std::unexpected(E::badResponse)},
        {R"({"moment_id":"m","status":"s","draft":{"text":"t"},"warnings":"w"})", std::unexpected(E::badResponse)},
        {R"({"moment_id":"m","status":"s","draft":{"text":"t"},"warnings":[1]})", std::unexpected(E::badResponse)},
        {"", std::unexpected(E::badResponse)},
        {"[]", std::unexpected(E::badResponse)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RelayMomentService::decodeDraft(c.body), c.expected) << c.body.toStdString();
}

TEST(MomentReplies, SeeReplyIsReadStrictlyAndGetsFreshIds)
{
    const QByteArray body = R"({"moment_id":"m","status":"s","see":{
        "statements":[{"text":"要报价","evidence":"给我报价"},{"text":"周五截止","evidence":null},{"text":"无证据"}],
        "interpretations":["催促"],"questions":[]}})";
    const auto first = RelayMomentService::decodeSee(body);
    const auto second = RelayMomentService::decodeSee(body);
    ASSERT_TRUE(first && second);
    ASSERT_EQ(first->statements.size(), 3);
    EXPECT_EQ(first->statements[0].text, u"要报价"_s);
    EXPECT_EQ(first->statements[0].evidence, u"给我报价"_s);
    EXPECT_EQ(first->statements[1].evidence, std::nullopt);
    EXPECT_EQ(first->statements[2].evidence, std::nullopt);
    EXPECT_EQ(first->interpretations, QStringList{u"催促"_s});
    EXPECT_TRUE(first->questions.isEmpty());
    EXPECT_FALSE(first->statements[0].id.isNull());
    EXPECT_NE(first->statements[0].id, first->statements[1].id);
    EXPECT_NE(first->statements[0].id, second->statements[0].id);

    EXPECT_TRUE(RelayMomentService::decodeSee(
        R"({"moment_id":"m","status":"s","see":{"statements":[],"interpretations":[],"questions":[]}})"));
    for (
        const QByteArray bad : {
            R"({"moment_id":"m","status":"s","see":{"statements":[],"interpretations":[]}})",
            R"({"moment_id":"m","status":"s","see":{"statements":[{"evidence":"e"}],"interpretations":[],"questions":[]}})",
            R"({"moment_id":"m","status":"s","see":{"statements":["t"],"interpretations":[],"questions":[]}})",
            R"({"moment_id":"m","status":"s","see":{"statements":[],"interpretations":[1],"questions":[]}})",
            R"({"moment_id":"m","status":"s","see":{"statements":null,"interpretations":[],"questions":[]}})",
            R"({"status":"s","see":{"statements":[],"interpretations":[],"questions":[]}})",
            R"({"moment_id":"m","status":"s"})",
            "see",
        })
        EXPECT_EQ(RelayMomentService::decodeSee(bad), std::unexpected(MomentServiceError::badResponse))
            << bad.toStdString();
}

TEST(MomentReplies, StatusesAndFailuresMapInOnePlace)
{
    using E = MomentServiceError;
    const struct {
        BackendResult result;
        std::optional<E> expected;
    } cases[] = {
        {BackendResponse{200, "{}"}, std::nullopt},
        {BackendResponse{400, {}}, E::badResponse},
        {BackendResponse{422, {}}, E::badResponse},
        {BackendResponse{401, {}}, E::unauthorized},
        {BackendResponse{403, {}}, E::unauthorized},
        {BackendResponse{413, {}}, E::tooLong},
        {BackendResponse{201, {}}, E::unavailable},
        {BackendResponse{404, {}}, E::unavailable},
        {BackendResponse{429, {}}, E::unavailable},
        {BackendResponse{500, {}}, E::unavailable},
        {BackendResponse{0, {}}, E::unavailable},
        {std::unexpected(BackendError::signedOut()), E::unauthorized},
        {std::unexpected(BackendError::network()), E::unavailable},
        {std::unexpected(BackendError::upgradeRequired()), E::unavailable},
        {std::unexpected(BackendError::server(502)), E::unavailable},
    };
    for (const auto& c : cases) {
        const auto mapped = RelayMomentService::mapResult(c.result);
        if (c.expected) {
            EXPECT_EQ(mapped, std::unexpected(*c.expected)) << (c.result ? c.result->status : -1);
        } else {
            ASSERT_TRUE(mapped);
            EXPECT_EQ(*mapped, *c.result);
        }
    }
}

class MomentRelayTest : public ::testing::Test {
protected:
    void SetUp() override { makeClient(kMomentTokens); }

    // The time limit is one a loaded machine's answers stay well within; a case about a server that never
    // answers passes a short one so as not to wait for it.
    void makeClient(std::optional<SessionTokens> tokens, std::chrono::milliseconds timeout = 20s)
    {
        client = std::make_unique<BackendClient>(
            server.baseUrl(), &network, std::move(tokens), u"2.0.0"_s, [](const std::optional<SessionTokens>&) {},
            [](const QString&) {}, 2s);
        service = std::make_unique<RelayMomentService>(client.get(), kMomentSalt, timeout);
    }

    MomentResult<MomentDraft> generate(MomentRequest request = sample())
    {
        return runTask(service->generate(std::move(request))).value_or(std::unexpected(MomentServiceError::timeout));
    }

    MomentResult<SeeView> see(QString source)
    {
        return runTask(service->see(std::move(source))).value_or(std::unexpected(MomentServiceError::timeout));
    }

    QStringList sentKeys(const QByteArray& path) const
    {
        QStringList keys;
        for (const auto& request : server.requestsTo("POST", path))
            keys << QJsonDocument::fromJson(request.body).object().value(u"idempotency_key"_s).toString();
        return keys;
    }

    LoopbackHttpServer server;
    QNetworkAccessManager network;
    std::unique_ptr<BackendClient> client;
    std::unique_ptr<RelayMomentService> service;
};

TEST_F(MomentRelayTest, GenerateSendsTheRequestAndReturnsTheDraft)
{
    server.respond("POST", "/v1/moments", ScriptedResponse::json(200, draftReply(u" 好的 "_s, u"行"_s)));
    MomentRequest request = sample();
    request.tone = DraftTone::direct;
    EXPECT_EQ(generate(request), (MomentDraft{u" 好的 "_s, u"行"_s}));

    const auto requests = server.requestsTo("POST", "/v1/moments");
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer a1");
    EXPECT_EQ(requests[0].body, RelayMomentService::body(request, service->idempotencyKey(request)));
}

TEST_F(MomentRelayTest, FailuresOnTheWireBecomeMomentErrors)
{
    using E = MomentServiceError;
    const struct {
        const char* name;
        ScriptedResponse response;
        E expected;
    } cases[] = {
        {"time-out", ScriptedResponse::hang(), E::unavailable},
        {"reset", ScriptedResponse::reset(), E::unavailable},
        {"not HTTP", ScriptedResponse::rawBytes("hello\r\n\r\n"), E::unavailable},
        {"blank draft", ScriptedResponse::json(200, draftReply(u"\n \n"_s)), E::badResponse},
        {"empty 200", ScriptedResponse::answer(200), E::badResponse},
        {"422", ScriptedResponse::json(422, "{}"), E::badResponse},
        {"413", ScriptedResponse::json(413, "{}"), E::tooLong},
        {"403", ScriptedResponse::json(403, "{}"), E::unauthorized},
        {"429", ScriptedResponse::json(429, "{}"), E::unavailable},
    };
    for (const auto& c : cases) {
        makeClient(kMomentTokens, c.response.action == ScriptedResponse::Action::Hang ? 300ms : 20s);
        server.respond("POST", "/v1/moments", c.response);
        server.respond("POST", "/v1/moments/local/views", c.response);
        EXPECT_EQ(generate(), std::unexpected(c.expected)) << c.name;
        if (std::string_view(c.name) != "blank draft") {
            EXPECT_EQ(see(u"s"_s), std::unexpected(c.expected)) << c.name;
        }
    }
}

TEST_F(MomentRelayTest, SignedOutFailsUnauthorizedWithoutARequest)
{
    makeClient(std::nullopt);
    EXPECT_EQ(generate(), std::unexpected(MomentServiceError::unauthorized));
    EXPECT_EQ(see(u"s"_s), std::unexpected(MomentServiceError::unauthorized));
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(MomentRelayTest, AskingAgainAfterAnUnusableReplyGetsAFreshKey)
{
    server.enqueue("POST", "/v1/moments", ScriptedResponse::json(200, draftReply(u"  "_s)));
    server.enqueue("POST", "/v1/moments", ScriptedResponse::json(200, R"({"status":"done"})"));
    server.enqueue("POST", "/v1/moments", ScriptedResponse::json(200, draftReply(u"好的"_s)));
    EXPECT_EQ(generate(), std::unexpected(MomentServiceError::badResponse));
    EXPECT_EQ(generate(), std::unexpected(MomentServiceError::badResponse));
    EXPECT_EQ(generate(), (MomentDraft{u"好的"_s, std::nullopt}));
    EXPECT_EQ(generate(), (MomentDraft{u"好的"_s, std::nullopt}));

    const QStringList keys = sentKeys("/v1/moments");
    ASSERT_EQ(keys.size(), 4);
    EXPECT_EQ(keys[0], service->idempotencyKey(sample()));
    EXPECT_EQ(keys[1], service->idempotencyKey(sample(), 1));
    EXPECT_EQ(keys[2], service->idempotencyKey(sample(), 2));
    // Once usable, the request keeps the key that brought the usable answer.
    EXPECT_EQ(keys[3], keys[2]);
    // Other requests are not affected.
    MomentRequest other = sample();
    other.variant = 1;
    EXPECT_TRUE(generate(other));
    EXPECT_EQ(sentKeys("/v1/moments").last(), service->idempotencyKey(other));
}

TEST_F(MomentRelayTest, ResendAfterAFailureWithoutAnAnswerKeepsTheKey)
{
    server.enqueue("POST", "/v1/moments", ScriptedResponse::reset());
    server.enqueue("POST", "/v1/moments", ScriptedResponse::reset());
    server.enqueue("POST", "/v1/moments", ScriptedResponse::json(503, "{}"));
    server.enqueue("POST", "/v1/moments", ScriptedResponse::json(200, draftReply(u"好的"_s)));
    EXPECT_EQ(generate(), std::unexpected(MomentServiceError::unavailable));
    EXPECT_EQ(generate(), std::unexpected(MomentServiceError::unavailable));
    EXPECT_TRUE(generate());
    const QStringList keys = sentKeys("/v1/moments");
    ASSERT_EQ(keys.size(), 4);
    for (const QString& key : keys)
        EXPECT_EQ(key, service->idempotencyKey(sample()));
}

TEST_F(MomentRelayTest, SeeReturnsTheReadingAndRenewsItsKeyAfterAnUnusableReply)
{
    const QByteArray good =
        R"({"moment_id":"m","status":"s","see":{"statements":[{"text":"t"}],"interpretations":["i"],"questions":["q"]}})";
    server.enqueue("POST", "/v1/moments/local/views", ScriptedResponse::json(200, good));
    server.enqueue("POST", "/v1/moments/local/views", ScriptedResponse::json(200, R"({"moment_id":"m","status":"s"})"));
    server.enqueue("POST", "/v1/moments/local/views", ScriptedResponse::json(200, good));

    const auto view = see(u"周五前给我报价"_s);
    ASSERT_TRUE(view);
    ASSERT_EQ(view->statements.size(), 1);
    EXPECT_EQ(view->statements[0].text, u"t"_s);
    EXPECT_EQ(view->questions, QStringList{u"q"_s});

    EXPECT_EQ(see(u"周五前给我报价"_s), std::unexpected(MomentServiceError::badResponse));
    EXPECT_TRUE(see(u"周五前给我报价"_s));

    const auto requests = server.requestsTo("POST", "/v1/moments/local/views");
    ASSERT_EQ(requests.size(), 3);
    const QString key = service->seeIdempotencyKey(u"周五前给我报价"_s);
    EXPECT_EQ(requests[0].body, RelayMomentService::viewBody(u"周五前给我报价"_s, key));
    EXPECT_EQ(sentKeys("/v1/moments/local/views"),
              (QStringList{key, key, service->seeIdempotencyKey(u"周五前给我报价"_s, 1)}));
}

} // namespace
} // namespace wexora
