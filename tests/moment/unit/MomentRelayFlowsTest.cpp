// The session's flows against the real relay service, over HTTP on 127.0.0.1.

#include "MomentTestSupport.h"

#include "backend/BackendClient.h"
#include "backend/RelayMomentService.h"
#include "doubles/MemoryPasteboard.h"
#include "engine/FaithfulnessChecker.h"
#include "moment/MomentSession.h"
#include "support/LoopbackHttpServer.h"
#include "support/RunTask.h"

#include <QCoro/QCoroSignal>

#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtNetwork/QNetworkAccessManager>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace wexora {

namespace {

using Step = MomentSession::Step;
using Kind = MomentSession::CandidateKind;
using LoadState = MomentLoadState;

const QByteArray kMoments = "/v1/moments";
const QByteArray kViews = "/v1/moments/local/views";

QByteArray draftReply(const QString& text, std::optional<QString> alternative = std::nullopt)
{
    QJsonObject draft{{u"text"_s, text}};
    if (alternative)
        draft.insert(u"alt"_s, *alternative);
    return QJsonDocument(QJsonObject{{u"moment_id"_s, u"m1"_s}, {u"status"_s, u"ready"_s}, {u"draft"_s, draft}})
        .toJson(QJsonDocument::Compact);
}

QJsonObject bodyOf(const RecordedRequest& request)
{
    return QJsonDocument::fromJson(request.body).object();
}

// Resumes on every published change until the condition holds.
QCoro::Task<bool> until(MomentSession* session, std::function<bool()> condition)
{
    while (!condition())
        co_await qCoro(session, &MomentSession::changed);
    co_return true;
}

class MomentRelayFlowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.isListening());
        client = std::make_unique<BackendClient>(
            server.baseUrl(), &network, SessionTokens{u"alice"_s, u"a1"_s, u"r1"_s}, u"2.0.0"_s,
            [](const std::optional<SessionTokens>&) {}, [](const QString&) {}, 2s);
        session.setService(std::make_shared<RelayMomentService>(client.get(), QByteArray(32, '\x21'), 1500ms));
        session.onToast = [this](const QString& text) { toasts << text; };
    }

    bool waitFor(std::function<bool()> condition)
    {
        return runTask(until(&session, std::move(condition)), 5s).value_or(false);
    }

    LoopbackHttpServer server;
    QNetworkAccessManager network;
    std::unique_ptr<BackendClient> client;
    MemoryPasteboard pasteboard;
    testing::RecordingLog log;
    MomentSession session{pasteboard, log};
    QStringList toasts;
};

} // namespace

TEST_F(MomentRelayFlowsTest, QuickDraftsInBothDirections)
{
    server.handle("POST", kMoments, [](const RecordedRequest& request) {
        const QString direction = bodyOf(request).value(u"direction"_s).toString();
        return ScriptedResponse::json(
            200, draftReply(direction == u"clarify"_s ? u"先确认范围"_s : u"今天给不了"_s, u"用不上"_s));
    });
    session.setSource(u"今天能给吗？"_s);
    session.submit();
    EXPECT_EQ(session.step(), Step::quick);
    ASSERT_TRUE(waitFor([&] { return session.currentQuickDraft()->state.isReady(); }));
    EXPECT_EQ(session.currentQuickDraft()->text, u"先确认范围"_s);

    session.selectQuickDirection(QuickDirection::boundary);
    ASSERT_TRUE(waitFor([&] { return session.currentQuickDraft()->state.isReady(); }));
    EXPECT_EQ(session.currentQuickDraft()->text, u"今天给不了"_s);

    const auto sent = server.requestsTo("POST", kMoments);
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(bodyOf(sent[0]).value(u"purpose"_s), u"quick"_s);
    EXPECT_EQ(bodyOf(sent[0]).value(u"source_text"_s), u"今天能给吗？"_s);
    EXPECT_EQ(bodyOf(sent[1]).value(u"direction"_s), u"boundary"_s);
    EXPECT_EQ(sent[0].header("Authorization"), "Bearer a1");
}

TEST_F(MomentRelayFlowsTest, SeeViewShowsOnlyEvidenceThatStandsInTheSource)
{
    server.respond("POST", kViews, ScriptedResponse::json(200, R"({"moment_id":"m","status":"ok","see":{
        "statements":[{"text":"要初稿","evidence":"把初稿发我"},{"text":"很急","evidence":"非常着急"}],
        "interpretations":["可能只是确认"],"questions":["几点前？"]}})"));
    session.setMode(MomentMode::see);
    session.setSource(u"明天下午能把初稿发我吗？"_s);
    session.submit();
    EXPECT_EQ(session.step(), Step::see);
    EXPECT_TRUE(session.seeState().isLoading());
    ASSERT_TRUE(waitFor([&] { return !session.seeState().isLoading(); }));
    ASSERT_TRUE(session.seeState().isReady());
    const SeeView shown = filteringEvidence(*session.seeView(), session.source());
    EXPECT_EQ(shown.statements[0].evidence, u"把初稿发我"_s);
    EXPECT_EQ(shown.statements[1].evidence, std::nullopt) << "not in the source: shown as uncertain";
    EXPECT_EQ(session.seeView()->statements[1].evidence, u"非常着急"_s) << "the stored view is unchanged";

    // A ready view is kept: asking again only switches the step.
    session.setStep(Step::quick);
    session.requestSee();
    EXPECT_EQ(session.step(), Step::see);
    EXPECT_EQ(server.requestsTo("POST", kViews).size(), 1);
}

TEST_F(MomentRelayFlowsTest, CandidatesWithAlternative)
{
    server.respond("POST", kMoments, ScriptedResponse::json(200, draftReply(u"贴近原话的稿"_s, u"另一种分寸的稿"_s)));
    session.setSource(u"周五前给我报价"_s);
    session.submit();
    ASSERT_TRUE(waitFor([&] { return session.currentQuickDraft()->state.isReady(); }));
    session.setIntent(MomentIntent::boundary);
    session.setAnchorSupplement(u"报价周四出"_s);
    session.setStep(Step::draft);
    session.generateCandidates();
    ASSERT_TRUE(waitFor([&] { return session.draftState().isReady(); }));
    EXPECT_EQ(session.candidates().value(Kind::close).text, u"贴近原话的稿"_s);
    EXPECT_EQ(session.candidates().value(Kind::alt).text, u"另一种分寸的稿"_s);
    const QJsonObject sent = bodyOf(server.requestsTo("POST", kMoments).last());
    EXPECT_EQ(sent.value(u"purpose"_s), u"intent"_s);
    EXPECT_EQ(sent.value(u"intent"_s), u"明确边界"_s);
    EXPECT_EQ(sent.value(u"anchors"_s).toArray(), QJsonArray{u"报价周四出"_s});
}

TEST_F(MomentRelayFlowsTest, UnfaithfulRewriteIsRetriedOnceWithTheCorrectionThenTheSourceStands)
{
    const QString source = u"周五前必须交3份报告，不然项目会延期。"_s;
    const QString dropsNumber = u"请尽快交报告。"_s;
    const auto failure = FaithfulnessChecker::check(source, dropsNumber, {}, false);
    ASSERT_TRUE(failure.has_value());

    server.respond("POST", kMoments, ScriptedResponse::json(200, draftReply(dropsNumber, u"备选"_s)));
    session.setMode(MomentMode::rewrite);
    session.setSource(source);
    session.submit();
    ASSERT_TRUE(waitFor([&] { return !session.currentQuickDraft()->state.isLoading(); }));

    const auto sent = server.requestsTo("POST", kMoments);
    ASSERT_EQ(sent.size(), 2) << "one corrected retry, no more";
    EXPECT_FALSE(bodyOf(sent[0]).contains(u"correction"_s));
    EXPECT_EQ(bodyOf(sent[1]).value(u"correction"_s), toString(*failure));
    const auto shown = *session.currentQuickDraft();
    EXPECT_TRUE(shown.state.isReady()) << "the first answer's failure is never an error";
    EXPECT_EQ(shown.text, source);
    EXPECT_EQ(shown.warning, u"改写没通过忠实性校验，已保留原稿。你可以手动调整。"_s);

    // Candidates: the same step; the kept source comes without an alternative.
    session.setStep(Step::draft);
    session.generateCandidates();
    ASSERT_TRUE(waitFor([&] { return !session.draftState().isLoading(); }));
    EXPECT_EQ(session.candidates().keys(), QList<Kind>{Kind::close});
    EXPECT_EQ(session.candidates().value(Kind::close).warning, MomentSession::faithfulnessWarning());
}

TEST_F(MomentRelayFlowsTest, CorrectedRetryThatPassesStandsWithoutWarning)
{
    const QString source = u"周五前必须交3份报告，不然项目会延期。"_s;
    const QString faithful = u"周五前需要交3份报告，不然项目会延期。"_s;
    ASSERT_FALSE(FaithfulnessChecker::check(source, faithful, {}, false).has_value());
    server.enqueue("POST", kMoments, ScriptedResponse::json(200, draftReply(u"请尽快交报告。"_s)));
    server.enqueue("POST", kMoments, ScriptedResponse::json(200, draftReply(faithful)));
    session.setMode(MomentMode::rewrite);
    session.setSource(source);
    session.submit();
    ASSERT_TRUE(waitFor([&] { return !session.currentQuickDraft()->state.isLoading(); }));
    EXPECT_EQ(session.currentQuickDraft()->text, faithful);
    EXPECT_EQ(session.currentQuickDraft()->warning, std::nullopt);
}

TEST_F(MomentRelayFlowsTest, RelayFailuresShowTheirTexts)
{
    const struct {
        const char* name;
        ScriptedResponse response;
        QString text;
    } cases[] = {
        {"413", ScriptedResponse::json(413, "{}"), u"内容太长了，请精简后再试。"_s},
        {"malformed", ScriptedResponse::json(200, R"({"draft":)"), u"这次生成没有可用结果。可以重试。"_s},
        {"no draft text", ScriptedResponse::json(200, draftReply(u"  "_s)), u"这次生成没有可用结果。可以重试。"_s},
        {"huge", ScriptedResponse::json(200, QByteArray(3'000'000, '[')), u"这次生成没有可用结果。可以重试。"_s},
        {"slow", ScriptedResponse::hang(), u"暂时连不上服务。输入已保留，可以重试。"_s},
        {"reset", ScriptedResponse::reset(), u"暂时连不上服务。输入已保留，可以重试。"_s},
        // Last: the refused refresh signs the client out.
        {"401", ScriptedResponse::json(401, "{}"), u"登录后才能生成。你的输入已保留。"_s},
    };
    server.respond("POST", "/v1/auth/refresh", ScriptedResponse::json(401, "{}"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.respond("POST", kMoments, c.response);
        session.clear();
        session.setSource(u"周五前给我报价"_s);
        session.submit();
        ASSERT_TRUE(waitFor([&] { return !session.currentQuickDraft()->state.isLoading(); }));
        EXPECT_EQ(session.currentQuickDraft()->state, LoadState::failed(c.text));
        EXPECT_EQ(session.source(), u"周五前给我报价"_s) << "the input is kept";
    }
}

TEST_F(MomentRelayFlowsTest, SubmitWaitingForSignInRunsOnceSignedIn)
{
    server.respond("POST", kMoments, ScriptedResponse::json(200, draftReply(u"收到，我来安排。"_s)));
    const std::shared_ptr<MomentGenerating> relay = session.service();
    session.setService(nullptr);
    int loginRequests = 0;
    session.onLoginRequired = [&] { ++loginRequests; };
    session.openFromChat(u"这个今天能安排吗？"_s, u"飞书"_s);
    EXPECT_EQ(loginRequests, 1);
    EXPECT_TRUE(session.pendingSubmit());
    EXPECT_EQ(server.requestCount(), 0);

    session.setService(relay);
    session.signInCompleted();
    ASSERT_TRUE(waitFor([&] { return session.currentQuickDraft() && session.currentQuickDraft()->state.isReady(); }));
    EXPECT_EQ(session.currentQuickDraft()->text, u"收到，我来安排。"_s);
    EXPECT_EQ(server.requestsTo("POST", kMoments).size(), 1);
}

TEST_F(MomentRelayFlowsTest, TheSampleAsksNobody)
{
    session.setService(nullptr);
    session.startSample();
    session.requestSee();
    session.setMode(MomentMode::see);
    session.startSample();
    EXPECT_EQ(session.step(), Step::quick) << "the sample always starts as a reply";
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(MomentRelayFlowsTest, HundredThousandCharacterPasteIsSentAndRefusedCleanly)
{
    server.respond("POST", kMoments, ScriptedResponse::json(413, "{}"));
    pasteboard.setString(QString(100'000, u'字'));
    session.pasteFromClipboard();
    EXPECT_EQ(session.source().size(), 100'000);
    session.submit();
    ASSERT_TRUE(waitFor([&] { return !session.currentQuickDraft()->state.isLoading(); }));
    EXPECT_EQ(session.currentQuickDraft()->state.message, u"内容太长了，请精简后再试。"_s);
}

} // namespace wexora
