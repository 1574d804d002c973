#include "SessionHarness.h"

#include "backend/BackendClient.h"
#include "backend/RelayBackend.h"
#include "platform/DBusUserNotifications.h"
#include "platform/NotificationPeer.h"
#include "platform/gui/WebPage.h"

#include <gtest/gtest.h>

#include <QDBusConnectionInterface>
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
const QString kThorny = QStringLiteral("这是什么破方案？？明天下午3点前重新发我");
const QString kCalm = QStringLiteral("明天下午开会讨论方案");
const QString kOwnThorny = QStringLiteral("这是什么破方案？？我不想改了");
const QString kArriving = QStringLiteral("你们到底会不会干活？？今天下班前必须把方案改完");
const QString kMessenger = QStringLiteral("http://www.feishu.cn/next/messenger/");
const QString kFaithfulMid = QStringLiteral("方案请在明天下午3点前重新发我。");

// The test's own notification service, on its own thread and bus connection, owning the service name.
class PeerHost {
public:
    PeerHost()
    {
        m_thread.start();
        m_peer = new NotificationPeer;
        m_peer->moveToThread(&m_thread);
        m_bus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("session-peer")));
        m_bus->registerObject(DBusUserNotifications::kPath, m_peer, QDBusConnection::ExportAllSlots);
        m_owns = m_bus->registerService(DBusUserNotifications::kService);
    }
    ~PeerHost()
    {
        m_bus->unregisterService(DBusUserNotifications::kService);
        m_bus->unregisterObject(DBusUserNotifications::kPath);
        m_bus.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("session-peer"));
        QMetaObject::invokeMethod(m_peer, &QObject::deleteLater);
        m_thread.quit();
        m_thread.wait();
    }
    bool ownsName() const { return m_owns; }
    NotificationPeer& peer() { return *m_peer; }

private:
    QThread m_thread;
    NotificationPeer* m_peer = nullptr;
    std::unique_ptr<QDBusConnection> m_bus;
    bool m_owns = false;
};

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
        m_host = std::make_unique<PeerHost>();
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

    CapturingSystemLog m_systemLog;
    std::unique_ptr<PeerHost> m_host;
    std::unique_ptr<DBusUserNotifications> m_centre;
    std::unique_ptr<SessionHarness> m_harness;
};

TEST_F(ShieldSessionEndToEnd, ThornyIncomingMessagesAreFoldedAndANewOneIsAnnouncedOnce)
{
    SessionHarness& h = harness();
    ShieldSession& session = h.make();
    session.start();
    ASSERT_TRUE(session.isRunning());
    ASSERT_TRUE(pollUntil(session, [&] { return settled(session, kThorny) && settled(session, kCalm); }));
    EXPECT_EQ(session.currentTitle(), QStringLiteral("项目群"));

    const ShieldedMessage* thorny = shown(session, kThorny);
    ASSERT_EQ(thorny->outcome.kind(), Kind::softened) << thorny->outcome.describe().toStdString();
    ASSERT_TRUE(thorny->outcome.asSoftened()->text.has_value());
    EXPECT_FALSE(thorny->outcome.asSoftened()->text->contains(QStringLiteral("破")));
    EXPECT_EQ(thorny->sender, QStringLiteral("李四"));
    EXPECT_EQ(shown(session, kCalm)->outcome.kind(), Kind::clean);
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

} // namespace
} // namespace wexora
