#include "SessionHarness.h"

#include "backend/BackendClient.h"
#include "backend/RelayBackend.h"
#include "platform/DBusUserNotifications.h"
#include "platform/NotificationPeerHost.h"
#include "platform/gui/WebPage.h"
#include "support/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <QDBusConnectionInterface>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QThread>
#include <QWebEngineScript>

#include <signal.h>

namespace wexora {
namespace {

using namespace std::chrono_literals;
using Kind = ShieldedMessage::Outcome::Kind;

constexpr auto kWait = 60s;
const QString kEndToEndThorny = QStringLiteral("这是什么破方案？？明天下午3点前重新发我");
const QString kEndToEndCalm = QStringLiteral("明天下午开会讨论方案");
const QString kOwnThorny = QStringLiteral("这是什么破方案？？我不想改了");
const QString kArriving = QStringLiteral("你们到底会不会干活？？今天下班前必须把方案改完");
const QString kMessenger = QStringLiteral("http://www.feishu.cn/next/messenger/");
const QString kFaithfulMid = QStringLiteral("方案请在明天下午3点前重新发我。");

class ShieldSessionEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        FeishuFixtureSite::serveFixture(kMessenger, QStringLiteral("session-chat.html"));
        FeishuFixtureSite::serveHtml(QStringLiteral("http://accounts.feishu.cn/accounts/page/login"),
                                     "<!DOCTYPE html><html><body><form>登录</form></body></html>");
        // A page of the service that never shows the messenger: it stays "connecting".
        FeishuFixtureSite::serveHtml(QStringLiteral("http://www.feishu.cn/next/loading/"),
                                     "<!DOCTYPE html><html><body><div>加载中</div></body></html>");
        // A page of the service that blocks its own process: no script call is ever answered.
        FeishuFixtureSite::serveHtml(QStringLiteral("http://www.feishu.cn/next/stuck/"),
                                     "<!DOCTYPE html><html><body><div class=\"messageList\"></div><script>"
                                     "setTimeout(function(){ for(;;){} }, 300);</script></body></html>");
    }

    void SetUp() override
    {
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "needs a private session bus";
        m_host = std::make_unique<NotificationPeerHost>(QStringLiteral("session-peer"));
        ASSERT_TRUE(m_host->ownsName());
        m_centre = std::make_unique<DBusUserNotifications>(QDBusConnection::sessionBus(), QStringLiteral("Wexora"),
                                                           &m_systemLog, 5000);
    }

    void TearDown() override
    {
        m_harness.reset();
        m_centre.reset();
        m_host.reset();
    }

    SessionHarness& harness(SessionHarness::Options options = {})
    {
        options.centre = m_centre.get();
        options.persistentWebData = true;
        m_harness = std::make_unique<SessionHarness>(options);
        m_harness->protect(QStringLiteral("项目群"));
        m_harness->m_store.updateSettings([](ShieldSettings& s) { s.onboardingDone = true; });
        return *m_harness;
    }

    // Drives the poll as its timer would, moving the manual clock with it.
    bool pollUntil(ShieldSession& session, const std::function<bool()>& condition, std::chrono::seconds limit = kWait)
    {
        return waitUntil(
            [&] {
                if (condition())
                    return true;
                m_harness->m_clock.advanceSeconds(0.5);
                session.pollWebClient();
                return condition();
            },
            limit);
    }

    const ShieldedMessage* shown(ShieldSession& session, const QString& text)
    {
        for (const ShieldedMessage& message : session.messages()) {
            if (message.original == text)
                return &message;
        }
        return nullptr;
    }

    bool settled(ShieldSession& session, const QString& text)
    {
        const ShieldedMessage* message = shown(session, text);
        return message && message->outcome.kind() != Kind::pending;
    }

    void runInPage(const QString& script)
    {
        bool done = false;
        m_harness->m_transport->webView()->runJavaScript(script, QWebEngineScript::MainWorld,
                                                         [&done](const QVariant&) { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done; }, kWait));
    }

    // Starts the session and waits until the open chat's messages are all judged.
    void startAndSettle(ShieldSession& session, const QStringList& texts)
    {
        session.start();
        ASSERT_TRUE(session.isRunning());
        ASSERT_TRUE(pollUntil(session, [&] {
            return std::ranges::all_of(texts, [&](const QString& text) { return settled(session, text); });
        }));
    }

    bool reaches(ShieldSession& session, const std::function<bool(FeishuAuthState)>& wanted)
    {
        return pollUntil(session, [&] { return wanted(session.authState()); });
    }

    static QByteArray chatPage(const QStringList& incoming)
    {
        QByteArray rows;
        int n = 0;
        for (const QString& text : incoming) {
            ++n;
            rows += "<div class=\"messageList-row-wrapper\"><div class=\"js-message-item message-not-self\" id=\"r-" +
                    QByteArray::number(n) +
                    "\"><div class=\"message-section message-section-left\"><div class=\"message-text\">" +
                    text.toHtmlEscaped().toUtf8() + "</div></div></div></div>";
        }
        return "<!DOCTYPE html><html lang=\"zh\"><head><meta charset=\"utf-8\"><title>飞书</title></head><body>"
               "<div class=\"_feed\" role=\"list\"><div class=\"a11y_feed_card_item _card selected\" role=\"listitem\">"
               "<div class=\"a11y_feed_card_main\"><div class=\"_h\"><span class=\"_n\">项目群</span></div>"
               "<div class=\"_p\">好</div></div></div></div><div class=\"lark-chat-right-box\">"
               "<div class=\"chatWindow_chatName\">项目群</div><div class=\"messageList\">" +
               rows + "</div></div></body></html>";
    }

    CapturingSystemLog m_systemLog;
    std::unique_ptr<NotificationPeerHost> m_host;
    std::unique_ptr<DBusUserNotifications> m_centre;
    std::unique_ptr<SessionHarness> m_harness;
};

TEST_F(ShieldSessionEndToEnd, ThornyIncomingMessagesAreFoldedAndANewOneIsAnnouncedOnce)
{
    FeishuFixtureSite::serveFixture(kMessenger, QStringLiteral("session-chat.html"));
    SessionHarness& h = harness();
    ShieldSession& session = h.make();
    session.start();
    ASSERT_TRUE(session.isRunning());
    ASSERT_TRUE(
        pollUntil(session, [&] { return settled(session, kEndToEndThorny) && settled(session, kEndToEndCalm); }));
    EXPECT_EQ(session.currentTitle(), QStringLiteral("项目群"));

    const ShieldedMessage* thorny = shown(session, kEndToEndThorny);
    ASSERT_EQ(thorny->outcome.kind(), Kind::softened) << thorny->outcome.describe().toStdString();
    ASSERT_TRUE(thorny->outcome.asSoftened()->text.has_value());
    EXPECT_FALSE(thorny->outcome.asSoftened()->text->contains(QStringLiteral("破")));
    EXPECT_EQ(thorny->sender, QStringLiteral("李四"));
    EXPECT_EQ(shown(session, kEndToEndCalm)->outcome.kind(), Kind::clean);
    const ShieldedMessage* own = shown(session, kOwnThorny);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->direction, MessageDirection::outgoing);
    EXPECT_EQ(own->outcome.kind(), Kind::clean) << "outgoing messages are never touched";
    EXPECT_TRUE(own->analysis.thorns.isEmpty());
    EXPECT_FALSE(h.events(QStringLiteral("feishuConnected")).empty());

    // Past the preview warm-up, the page's own script brings a new thorny message.
    h.m_clock.advanceSeconds(16);
    session.pollWebClient();
    runInPage(QStringLiteral("appendIncoming('王五', '%1')").arg(kArriving));
    ASSERT_TRUE(pollUntil(session, [&] { return settled(session, kArriving); }));
    EXPECT_EQ(shown(session, kArriving)->outcome.kind(), Kind::softened);
    ASSERT_TRUE(waitUntil([&] { return m_host->peer().calls().size() == 1; }, kWait));
    for (int i = 0; i < 6; ++i) {
        h.m_clock.advanceSeconds(0.5);
        session.pollWebClient();
        SessionHarness::settle(100);
    }
    const auto calls = m_host->peer().calls();
    ASSERT_EQ(calls.size(), 1) << "announced once";
    EXPECT_EQ(calls[0].summary, QStringLiteral("项目群"));
    EXPECT_TRUE(calls[0].body.contains(QStringLiteral("王五："))) << calls[0].body.toStdString();
    EXPECT_FALSE(calls[0].body.contains(QStringLiteral("会不会干活"))) << "the hostile words are not shown";
    EXPECT_EQ(h.events(QStringLiteral("newMessage")).size(), 1u);
}

TEST_F(ShieldSessionEndToEnd, ACounterInTheProtectedChatDraftsFromTheChatsMemory)
{
    FeishuFixtureSite::serveFixture(kMessenger, QStringLiteral("session-chat.html"));
    SessionHarness& h = harness();
    ShieldSession& session = h.make();
    startAndSettle(session, {kEndToEndThorny, kEndToEndCalm});

    // The first two messages scroll out of the page and a new one arrives: only the memory still has them.
    runInPage(QStringLiteral("document.querySelectorAll('.messageList-row-wrapper')[0].remove();"
                             "document.querySelectorAll('.messageList-row-wrapper')[0].remove();"));
    runInPage(QStringLiteral("appendIncoming('王五', '%1')").arg(kArriving));
    ASSERT_TRUE(pollUntil(session, [&] { return settled(session, kArriving) && !shown(session, kEndToEndCalm); }));

    ASSERT_TRUE(session.canStartCounter());
    session.startCounter();
    CounterSession& counter = session.counter();
    ASSERT_TRUE(counter.context());
    EXPECT_EQ(counter.context()->incoming, kArriving);
    EXPECT_EQ(counter.context()->sender, QStringLiteral("王五"));
    const QStringList& earlier = counter.context()->earlier;
    EXPECT_TRUE(earlier.contains(QStringLiteral("张三：") + kEndToEndCalm)) << earlier.join(u'\n').toStdString();
    EXPECT_TRUE(earlier.contains(QStringLiteral("李四：") + kEndToEndThorny));
    EXPECT_TRUE(earlier.contains(QStringLiteral("我：") + kOwnThorny));
    EXPECT_EQ(earlier.size(), 4);
    ASSERT_TRUE(waitUntil([&] { return counter.phase() == CounterSession::Phase::ready; }, kWait));
    EXPECT_FALSE(counter.text().isEmpty());
    const auto started = h.events(QStringLiteral("counterStarted"));
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].fields.value(QStringLiteral("context")), QStringLiteral("4"));
}

TEST_F(ShieldSessionEndToEnd, PicturesNotYetLoadedAreSweptOnceAndTheListGoesBackToTheBottom)
{
    FeishuFixtureSite::serveFixture(kMessenger, QStringLiteral("next-messenger.html"));
    SessionHarness& h = harness();
    h.protect(QStringLiteral("产品讨论组"));
    ShieldSession& session = h.make();
    session.start();
    ASSERT_TRUE(pollUntil(session, [&] { return session.sweptChat() == QStringLiteral("产品讨论组"); }));
    ASSERT_TRUE(pollUntil(session, [&] { return !session.isSweeping(); }));
    const auto sweeps = h.events(QStringLiteral("imageSweep"));
    ASSERT_EQ(sweeps.size(), 1u);
    EXPECT_EQ(sweeps[0].fields.value(QStringLiteral("steps")), QStringLiteral("2")) << "the two placeholder pictures";
    EXPECT_EQ(sweeps[0].fields.value(QStringLiteral("atBottom")), QStringLiteral("true"));
    EXPECT_EQ(sweeps[0].level, LogLevel::info);
    for (int i = 0; i < 6; ++i) {
        h.m_clock.advanceSeconds(0.5);
        session.pollWebClient();
        SessionHarness::settle(100);
    }
    EXPECT_EQ(h.events(QStringLiteral("imageSweep")).size(), 1u) << "a chat is swept once";
}

// The model relay on a loopback backend: verdicts decide, at most four calls at once, through the
// application's own rewrite service.
class ShieldSessionModelEndToEnd : public ShieldSessionEndToEnd {
protected:
    void SetUp() override
    {
        ShieldSessionEndToEnd::SetUp();
        m_client = std::make_unique<BackendClient>(
            m_server.baseUrl(), &m_network,
            SessionTokens{QStringLiteral("u1"), QStringLiteral("access"), QStringLiteral("refresh")},
            QStringLiteral("1.0"), BackendClient::TokensChanged{}, BackendClient::UpgradeRequired{});
        answerVerdicts();
    }

    void answerVerdicts()
    {
        m_server.handle("POST", "/v1/llm/complete", [](const RecordedRequest& request) {
            const QJsonObject body = QJsonDocument::fromJson(request.body).object();
            const QString message = QJsonDocument::fromJson(body.value(QStringLiteral("user")).toString().toUtf8())
                                        .object()
                                        .value(QStringLiteral("message"))
                                        .toString();
            QJsonObject verdict{{QStringLiteral("thorny"), false}};
            if (message.contains(QStringLiteral("破方案"))) {
                verdict = QJsonObject{{QStringLiteral("thorny"), true},
                                      {QStringLiteral("fragments"), QJsonArray{QStringLiteral("破方案")}},
                                      {QStringLiteral("light"), kFaithfulMid},
                                      {QStringLiteral("mid"), kFaithfulMid},
                                      {QStringLiteral("points"), QJsonArray{QStringLiteral("重新发方案")}}};
            }
            const QByteArray content =
                QJsonDocument(QJsonObject{{QStringLiteral("content"),
                                           QString::fromUtf8(QJsonDocument(verdict).toJson(QJsonDocument::Compact))}})
                    .toJson(QJsonDocument::Compact);
            return ScriptedResponse::json(200, content).after(300ms);
        });
    }

    SessionHarness& modelHarness()
    {
        SessionHarness& h = harness();
        h.m_account.relay = std::make_shared<RelayBackend>(m_client.get(), QByteArray(32, 's'), 5000ms);
        h.m_account.secret = QStringLiteral("c2VjcmV0c2VjcmV0c2VjcmV0c2VjcmV0c2VjcmV0MTI=");
        h.m_account.setUserId(QStringLiteral("u1"));
        h.m_store.updateSettings([](ShieldSettings& s) {
            s.llmEnabled = true;
            s.llmConsentAt = QDateTime::currentDateTimeUtc();
        });
        return h;
    }

    LoopbackHttpServer m_server;
    QNetworkAccessManager m_network;
    std::unique_ptr<BackendClient> m_client;
};

TEST_F(ShieldSessionModelEndToEnd, TheRelayJudgesEveryIncomingTextAtMostFourAtOnce)
{
    QStringList incoming{kEndToEndThorny};
    for (int i = 1; i <= 8; ++i)
        incoming.append(QStringLiteral("第%1项工作今天下午完成").arg(i));
    FeishuFixtureSite::serveHtml(kMessenger, chatPage(incoming));
    SessionHarness& h = modelHarness();
    ShieldSession& session = h.make();
    ASSERT_TRUE(session.engine().service()->judgesAllMessages());
    startAndSettle(session, incoming);

    const ShieldedMessage* thorny = shown(session, kEndToEndThorny);
    ASSERT_EQ(thorny->outcome.kind(), Kind::softened) << thorny->outcome.describe().toStdString();
    EXPECT_EQ(thorny->outcome.asSoftened()->text, kFaithfulMid);
    for (int i = 1; i < incoming.size(); ++i)
        EXPECT_EQ(shown(session, incoming[i])->outcome.kind(), Kind::clean);
    EXPECT_EQ(m_server.requestsTo("POST", "/v1/llm/complete").size(), incoming.size()) << "one call per text";
    EXPECT_LE(m_server.maxInFlight(), 4);
    EXPECT_GE(m_server.maxInFlight(), 2) << "the calls did overlap";
    EXPECT_FALSE(session.serviceDown());
}

TEST_F(ShieldSessionModelEndToEnd, WithTheServerDownTheServiceIsDownAndTheProbeFindsItBack)
{
    m_server.respond("POST", "/v1/llm/complete", ScriptedResponse::json(503, "{}"));
    FeishuFixtureSite::serveHtml(kMessenger, chatPage({kEndToEndThorny, kEndToEndCalm}));
    SessionHarness& h = modelHarness();
    ShieldSession& session = h.make();
    startAndSettle(session, {kEndToEndThorny, kEndToEndCalm});
    ASSERT_TRUE(pollUntil(session, [&] { return session.serviceDown(); }));
    EXPECT_EQ(shown(session, kEndToEndThorny)->outcome.kind(), Kind::serviceUnavailable) << "never shown unsoftened";
    EXPECT_NE(shown(session, kEndToEndCalm)->outcome.kind(), Kind::softened);

    // Unchanged rows while the service is down: a probe, at most every 30 s.
    ASSERT_TRUE(
        pollUntil(session, [&] { return !h.events(QStringLiteral("serviceProbe"), QStringLiteral("llm")).empty(); }));
    auto probes = h.events(QStringLiteral("serviceProbe"), QStringLiteral("llm"));
    EXPECT_EQ(probes.back().fields.value(QStringLiteral("recovered")), QStringLiteral("false"));
    for (int i = 0; i < 10; ++i) {
        h.m_clock.advanceSeconds(0.5);
        session.pollWebClient();
        SessionHarness::settle(50);
    }
    EXPECT_EQ(h.events(QStringLiteral("serviceProbe"), QStringLiteral("llm")).size(), probes.size())
        << "no second probe within 30 s";

    answerVerdicts();
    h.m_clock.advanceSeconds(31);
    ASSERT_TRUE(pollUntil(session, [&] {
        const auto all = h.events(QStringLiteral("serviceProbe"), QStringLiteral("llm"));
        return !all.empty() && all.back().fields.value(QStringLiteral("recovered")) == QStringLiteral("true");
    }));
    ASSERT_TRUE(pollUntil(session, [&] { return !session.serviceDown(); }));
}

TEST_F(ShieldSessionEndToEnd, ASignInWallAfterSigningInEmptiesTheChatAndTellsTheUser)
{
    FeishuFixtureSite::serveFixture(kMessenger, QStringLiteral("session-chat.html"));
    SessionHarness& h = harness();
    ShieldSession& session = h.make();
    startAndSettle(session, {kEndToEndThorny});
    h.m_transport->load(QUrl(QStringLiteral("http://accounts.feishu.cn/accounts/page/login")));
    ASSERT_TRUE(reaches(session, [](FeishuAuthState s) { return s == FeishuAuthState::needsLogin; }));
    EXPECT_TRUE(session.sawLoginWall());
    EXPECT_TRUE(session.loginLost());
    EXPECT_TRUE(session.messages().isEmpty());
    EXPECT_TRUE(session.conversations().isEmpty());
    EXPECT_FALSE(session.currentTitle().has_value());
    ASSERT_TRUE(waitUntil([&] { return !m_host->peer().calls().isEmpty(); }, kWait));
    EXPECT_EQ(m_host->peer().calls()[0].summary, SessionHarness::texts().loginExpiredTitle);

    // Signed in again: the loss is over.
    h.m_transport->load(QUrl(kMessenger));
    ASSERT_TRUE(reaches(session, [](FeishuAuthState s) { return isReady(s); }));
    EXPECT_FALSE(session.loginLost());
}

TEST_F(ShieldSessionEndToEnd, AConnectingPageStallsAfterItsTimeAndIsLoggedOnce)
{
    FeishuFixtureSite::serveHtml(kMessenger, "<!DOCTYPE html><html><body><div>正在连接</div></body></html>");
    SessionHarness& h = harness();
    ShieldSession& session = h.make();
    session.start();
    ASSERT_TRUE(pollUntil(session, [&] { return session.isConnecting(); }));
    EXPECT_FALSE(session.connectingStalled());
    h.m_clock.advanceSeconds(150);
    session.pollWebClient();
    EXPECT_FALSE(session.isConnecting());
    EXPECT_TRUE(session.connectingStalled());
    session.pollWebClient();
    ASSERT_TRUE(waitUntil([&] { return !h.events(QStringLiteral("connectingStalled")).empty(); }, kWait));
    SessionHarness::settle(200);
    const auto stalled = h.events(QStringLiteral("connectingStalled"));
    ASSERT_EQ(stalled.size(), 1u);
    EXPECT_EQ(stalled[0].level, LogLevel::warn);
    EXPECT_EQ(stalled[0].fields.value(QStringLiteral("host")), QStringLiteral("www.feishu.cn"));
    EXPECT_EQ(stalled[0].fields.value(QStringLiteral("path")), QStringLiteral("next"));
    EXPECT_EQ(stalled[0].fields.value(QStringLiteral("reloads")), QStringLiteral("0"));
    EXPECT_TRUE(stalled[0].fields.contains(QStringLiteral("nodes"))) << "annotated by the page probe";
    EXPECT_EQ(stalled[0].fields.value(QStringLiteral("visibility")), QStringLiteral("visible"))
        << "the offscreen page is not throttled as hidden";
}

TEST_F(ShieldSessionEndToEnd, BeforeAnySignInAConnectingMessengerIsReloadedAfterThreeMinutesAndAtMostTwice)
{
    FeishuFixtureSite::serveHtml(kMessenger, "<!DOCTYPE html><html><body><div>正在连接</div></body></html>");
    SessionHarness& h = harness();
    ShieldSession& session = h.make();
    session.start();
    ASSERT_TRUE(pollUntil(session, [&] { return session.isConnecting(); }));
    auto recoveries = [&] { return h.events(QStringLiteral("returnToMessenger")).size(); };
    h.m_clock.advanceSeconds(179);
    session.pollWebClient();
    EXPECT_EQ(recoveries(), 0u);
    // Twenty minutes of polls every 30 s: two reloads, then none until a sign-in wall or a ready page.
    for (int i = 0; i < 40; ++i) {
        h.m_clock.advanceSeconds(30);
        session.pollWebClient();
        SessionHarness::settle(50);
        EXPECT_LE(recoveries(), 2u);
    }
    ASSERT_EQ(recoveries(), 2u);
    const auto back = h.events(QStringLiteral("returnToMessenger"));
    EXPECT_EQ(back[0].fields.value(QStringLiteral("connectedBefore")), QStringLiteral("false"));
    EXPECT_EQ(back[0].fields.value(QStringLiteral("path")), QStringLiteral("next"));
}

TEST_F(ShieldSessionEndToEnd, APageThatLeftTheMessengerIsSteeredBack)
{
    FeishuFixtureSite::serveFixture(kMessenger, QStringLiteral("session-chat.html"));
    SessionHarness& h = harness();
    ShieldSession& session = h.make();
    startAndSettle(session, {kEndToEndThorny});
    h.m_transport->load(QUrl(QStringLiteral("http://www.feishu.cn/next/loading/")));
    ASSERT_TRUE(pollUntil(session, [&] { return !h.events(QStringLiteral("returnToMessenger")).empty(); }));
    const auto back = h.events(QStringLiteral("returnToMessenger"));
    EXPECT_EQ(back[0].fields.value(QStringLiteral("path")), QStringLiteral("next"));
    EXPECT_EQ(back[0].fields.value(QStringLiteral("connectedBefore")), QStringLiteral("true"));
    // The messages read before the page left stay shown meanwhile: wait for the messenger to be back first.
    ASSERT_TRUE(pollUntil(session, [&] {
        return h.m_transport->webView()->url() == QUrl(kMessenger) && settled(session, kEndToEndThorny);
    }));
    EXPECT_EQ(h.m_transport->webView()->url(), QUrl(kMessenger));
    EXPECT_EQ(shown(session, kEndToEndThorny)->outcome.kind(), Kind::softened);
}

TEST_F(ShieldSessionEndToEnd, ACrashedPageIsReloadedAndShieldedAgain)
{
    FeishuFixtureSite::serveFixture(kMessenger, QStringLiteral("session-chat.html"));
    SessionHarness& h = harness();
    ShieldSession& session = h.make();
    startAndSettle(session, {kEndToEndThorny});
    const qint64 pid = h.m_transport->webView()->renderProcessPid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGKILL), 0);
    ASSERT_TRUE(pollUntil(session, [&] {
        return !h.events(QStringLiteral("webContentTerminated"), QStringLiteral("feishuWeb")).empty();
    }));
    ASSERT_TRUE(pollUntil(session, [&] {
        const qint64 now = h.m_transport->webView()->renderProcessPid();
        return now > 0 && now != pid && isReady(session.authState()) && settled(session, kEndToEndThorny);
    }));
    EXPECT_EQ(shown(session, kEndToEndThorny)->outcome.kind(), Kind::softened);
    EXPECT_TRUE(session.isRunning());
}

TEST_F(ShieldSessionEndToEnd, APageThatNeverAnswersFailsTheListOnceWithoutHanging)
{
    FeishuFixtureSite::serveFixture(kMessenger, QStringLiteral("session-chat.html"));
    SessionHarness& h = harness({.scriptTimeout = 1000ms});
    ShieldSession& session = h.make();
    startAndSettle(session, {kEndToEndThorny});
    // The page's own script now blocks its process for good: no call is answered again.
    h.m_transport->webView()->runJavaScript(QStringLiteral("setTimeout(function(){ for(;;){} }, 50)"),
                                            QWebEngineScript::MainWorld);
    // Either a list call times out first, or the page hints do and the page stops counting as ready.
    ASSERT_TRUE(pollUntil(
        session, [&] { return !h.events(QStringLiteral("listFailed")).empty() || !isReady(session.authState()); }));
    for (int i = 0; i < 4; ++i) {
        h.m_clock.advanceSeconds(0.5);
        session.pollWebClient();
        SessionHarness::settle(1200);
    }
    const auto failed = h.events(QStringLiteral("listFailed"));
    EXPECT_LE(failed.size(), 1u) << "the same failure is logged once";
    if (!failed.empty()) {
        EXPECT_EQ(failed[0].fields.value(QStringLiteral("error")), QStringLiteral("JS 调用超时"));
    }
    EXPECT_TRUE(session.isRunning());
    EXPECT_FALSE(session.messages().isEmpty()) << "what was shown stays";
}

} // namespace
} // namespace wexora
