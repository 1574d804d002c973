// The model's wording for a held draft through the product's own relay to a loopback backend: used when it
// comes in time and keeps the draft's facts, otherwise the local wording stands.

#include "SendGuardFixture.h"

#include "backend/BackendClient.h"
#include "backend/LLMRewriteService.h"
#include "backend/RelayBackend.h"
#include "engine/OutgoingReview.h"
#include "engine/ThornDetector.h"
#include "sendguard/FeishuSendCheck.h"
#include "support/LoopbackHttpServer.h"
#include "support/RunTask.h"

#include <QtCore/QJsonObject>
#include <QtNetwork/QNetworkAccessManager>

namespace wexora {
namespace {

using namespace fixtures;
using namespace std::chrono_literals;
using Kind = NativeCoolCheckModel::State::Kind;

// A draft with a deadline and a time the wording must keep.
const QString kFactsThorny = QStringLiteral("你是不是傻？明天下午3点前把报告发我，赶紧改！");
const QString kFaithfulWording = QStringLiteral("请明天下午3点前把报告发我，谢谢。");
const QString kFactsLost = QStringLiteral("请尽快把报告发我，谢谢。");

// The relay of the application over a loopback backend that answers every model call with one wording.
struct LoopbackModel {
    LoopbackModel()
    {
        client = std::make_unique<BackendClient>(
            server.baseUrl(), &network,
            SessionTokens{QStringLiteral("u1"), QStringLiteral("access"), QStringLiteral("refresh")},
            QStringLiteral("1.0"), BackendClient::TokensChanged{}, BackendClient::UpgradeRequired{});
        service = std::make_shared<LLMRewriteService>(
            std::make_shared<RelayBackend>(client.get(), QByteArray(32, 's'), 5000ms));
    }
    void answer(const QString& wording, std::chrono::milliseconds after = 0ms)
    {
        const QString content = QString::fromUtf8(
            QJsonDocument(QJsonObject{{QStringLiteral("text"), wording}}).toJson(QJsonDocument::Compact));
        server.respond(
            "POST", "/v1/llm/complete",
            ScriptedResponse::json(
                200, QJsonDocument(QJsonObject{{QStringLiteral("content"), content}}).toJson(QJsonDocument::Compact))
                .after(after));
    }
    int calls() const { return int(server.requestsTo("POST", "/v1/llm/complete").size()); }

    LoopbackHttpServer server;
    QNetworkAccessManager network;
    std::unique_ptr<BackendClient> client;
    std::shared_ptr<LLMRewriteService> service;
};

class NativeModelFallbackTest : public SendGuardFixture {
protected:
    void SetUp() override
    {
        m_service = m_model.service;
        if (!m_suggestionLimit)
            m_suggestionLimit = 0.4;
        SendGuardFixture::SetUp();
        m_local = OutgoingReview::coolCheckSuggestion(kFactsThorny, RantTone::firm);
        ASSERT_FALSE(ThornDetector::analyze(kFactsThorny).isEmpty());
        ASSERT_TRUE(ThornDetector::analyze(m_local).isEmpty()) << m_local.toStdString();
        ASSERT_NE(m_local, kFactsThorny);
    }
    // Holds the thorny draft and runs the main thread until the card has its wording.
    QString heldWording()
    {
        type(kFactsThorny);
        EXPECT_FALSE(press(Qt::Key_Return));
        EXPECT_TRUE(waitUntil([&] { return !m_guard->model().thinking(); }, 10s));
        EXPECT_EQ(m_guard->model().state().kind, Kind::blocked);
        return composerText();
    }
    QString usedModel() const
    {
        const auto logged = m_log.named(QStringLiteral("coolCheckSuggestion"));
        return logged.isEmpty() ? QStringLiteral("<none>")
                                : logged.last().details.fields.value(QStringLiteral("usedModel"));
    }

    LoopbackModel m_model;
    QString m_local;
};

// A limit far beyond what a loaded machine takes for a loopback answer after 50 ms: the wording is in time.
class NativeModelInTimeTest : public NativeModelFallbackTest {
protected:
    NativeModelInTimeTest() { m_suggestionLimit = 10.0; }
};

TEST_F(NativeModelInTimeTest, AFaithfulWordingInTimeGoesIntoTheComposer)
{
    m_model.answer(kFaithfulWording, 50ms);
    EXPECT_EQ(heldWording(), kFaithfulWording);
    EXPECT_EQ(usedModel(), QStringLiteral("true"));
    EXPECT_EQ(m_model.calls(), 1);
}

TEST_F(NativeModelFallbackTest, AWordingThatLosesTheDeadlineFallsBackToTheLocalOne)
{
    m_model.answer(kFactsLost);
    EXPECT_EQ(heldWording(), m_local);
    EXPECT_EQ(usedModel(), QStringLiteral("false"));
    EXPECT_EQ(m_model.calls(), 1);
}

TEST_F(NativeModelFallbackTest, AModelPastTheLimitIsGivenUpAndSendsWaitUntilTheLocalWordingIsIn)
{
    m_model.answer(kFaithfulWording, 3000ms);
    type(kFactsThorny);
    EXPECT_FALSE(press(Qt::Key_Return));
    ASSERT_TRUE(waitUntil([&] { return m_model.calls() == 1; }));
    EXPECT_FALSE(press(Qt::Key_Return)) << "held while the model thinks";
    EXPECT_EQ(m_log.named(QStringLiteral("sendWaitingModel")).size(), 1);
    EXPECT_EQ(composerText(), kFactsThorny);
    ASSERT_TRUE(waitUntil([&] { return !m_guard->model().thinking(); }, 2500ms)) << "given up at the limit";
    EXPECT_EQ(composerText(), m_local);
    EXPECT_EQ(usedModel(), QStringLiteral("false"));
    EXPECT_EQ(m_guard->allowances().pending[NativeIMApp::wecom].suggestion, m_local);
}

// The Feishu desktop client's review with the model in use, over the same relay.
class FeishuModelFallbackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto pid =
            m_ax->loadApplicationFile(QStringLiteral(WEXORA_TEST_DATA_DIR "/accessibility/feishu-desktop.json"));
        ASSERT_TRUE(pid.has_value());
        m_pid = *pid;
        m_workspace->addApplication({m_pid, QStringLiteral("com.electron.lark")}, QStringLiteral("/opt/Feishu"));
        m_workspace->setFrontmost(m_pid);
        m_windows->setWindows({{.ownerPid = m_pid, .bounds = QRectF(0, 0, 1400, 900), .windowId = 21}});
        m_guard = std::make_unique<NativeSendGuard>(
            NativeSendGuardSession{.coolCheck = [] { return true; },
                                   .modelInUse = [] { return true; },
                                   .service = [this]() -> std::shared_ptr<RewriteService> { return m_model.service; }},
            NativeSendGuardLayers{.accessibility = m_ax,
                                  .workspace = m_workspace,
                                  .windows = m_windows,
                                  .tap = m_tap,
                                  .keys = m_keys,
                                  .pasteboard = m_pasteboard,
                                  .log = &m_log,
                                  .suggestionLimitSeconds = m_suggestionLimit});
        m_guard->setAllowsFeishu(true);
        m_guard->start();
        ASSERT_TRUE(m_guard->hasTap());
        m_ax->setAttribute(m_ax->element(QStringLiteral("feishu.composer")), ax::attr::value, kFactsThorny);
        m_rule = OutgoingReview::coolCheckSuggestion(kFactsThorny, RantTone::firm);
    }
    void TearDown() override { m_guard.reset(); }

    // Reviews the thorny draft; the card's suggestion once the model's part is over.
    std::optional<QString> reviewedSuggestion()
    {
        EXPECT_FALSE(m_tap->press(Qt::Key_Return, {}, m_pid));
        EXPECT_TRUE(waitUntil([&] { return m_guard->feishu().model().state().kind == Kind::feishuReview; }));
        EXPECT_TRUE(waitUntil([&] { return !m_guard->feishu().model().thinking(); }, 10s));
        return m_guard->feishu().model().state().suggestion;
    }

    LoopbackModel m_model;
    std::shared_ptr<SimulatedAccessibility> m_ax = SimulatedAccessibility::create();
    std::shared_ptr<SimulatedWorkspace> m_workspace = std::make_shared<SimulatedWorkspace>();
    std::shared_ptr<SimulatedWindowList> m_windows = std::make_shared<SimulatedWindowList>();
    std::shared_ptr<SimulatedEventTap> m_tap = std::make_shared<SimulatedEventTap>();
    std::shared_ptr<MemoryPasteboard> m_pasteboard = std::make_shared<MemoryPasteboard>();
    std::shared_ptr<SimulatedKeyPoster> m_keys = std::make_shared<SimulatedKeyPoster>(m_ax, m_pasteboard);
    RecordingLog m_log;
    qint64 m_pid = 0;
    QString m_rule;
    double m_suggestionLimit = 0.4;
    std::unique_ptr<NativeSendGuard> m_guard;
};

// A limit far beyond what a loaded machine takes for a loopback answer after 50 ms: the wording is in time.
class FeishuModelInTimeTest : public FeishuModelFallbackTest {
protected:
    FeishuModelInTimeTest() { m_suggestionLimit = 10.0; }
};

TEST_F(FeishuModelInTimeTest, TheModelsFaithfulWordingReplacesTheRuleSuggestion)
{
    m_model.answer(kFaithfulWording, 50ms);
    EXPECT_EQ(reviewedSuggestion(), kFaithfulWording);
    EXPECT_EQ(m_model.calls(), 1);
}

TEST_F(FeishuModelFallbackTest, AWordingThatLosesTheDeadlineLeavesTheRuleSuggestion)
{
    m_model.answer(kFactsLost);
    EXPECT_EQ(reviewedSuggestion(), std::optional(m_rule));
    EXPECT_EQ(m_model.calls(), 1);
}

TEST_F(FeishuModelFallbackTest, AModelPastTheLimitIsGivenUpAndTheRuleSuggestionStays)
{
    m_model.answer(kFaithfulWording, 3000ms);
    EXPECT_FALSE(m_tap->press(Qt::Key_Return, {}, m_pid));
    ASSERT_TRUE(waitUntil([&] { return m_guard->feishu().model().thinking(); }));
    ASSERT_TRUE(waitUntil([&] { return !m_guard->feishu().model().thinking(); }, 2500ms)) << "given up at the limit";
    EXPECT_EQ(m_guard->feishu().model().state().suggestion, std::optional(m_rule));
}

} // namespace
} // namespace wexora
