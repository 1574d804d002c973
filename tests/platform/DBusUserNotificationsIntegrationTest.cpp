#include "platform/DBusUserNotifications.h"
#include "platform/NotificationPeer.h"
#include "platform/NotificationPeerHost.h"
#include "platform/SystemLog.h"
#include "support/RunTask.h"

#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

namespace wexora {
namespace {

using namespace std::chrono_literals;

const QString kService = DBusUserNotifications::kService;

// Lets the event loop run for a while, for things that must not happen.
void pumpFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}
const QString kPath = DBusUserNotifications::kPath;

using PeerHost = NotificationPeerHost;

class DBusNotificationsIntegration : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "needs a private session bus";
        ASSERT_FALSE(QDBusConnection::sessionBus().interface()->isServiceRegistered(kService).value())
            << "a notification service already runs on this bus";
    }

    std::optional<bool> query(DBusUserNotifications& centre)
    {
        std::optional<bool> answer;
        centre.queryAuthorization([&answer](bool allowed) { answer = allowed; });
        EXPECT_TRUE(waitUntil([&] { return answer.has_value(); }, 20s));
        return answer;
    }

    CapturingSystemLog m_log;
};

TEST_F(DBusNotificationsIntegration, AuthorisedExactlyWhenTheServiceAnswers)
{
    DBusUserNotifications centre(QDBusConnection::sessionBus(), QStringLiteral("Wexora"), &m_log, 3000);
    EXPECT_EQ(query(centre), false);
    {
        PeerHost host(QStringLiteral("peer-a"));
        ASSERT_TRUE(host.ownsName());
        EXPECT_EQ(query(centre), true);
        std::optional<std::pair<bool, QString>> request;
        centre.requestAuthorization([&request](bool granted, QString error) { request.emplace(granted, error); });
        ASSERT_TRUE(waitUntil([&] { return request.has_value(); }, 20s));
        EXPECT_TRUE(request->first);
        EXPECT_TRUE(request->second.isEmpty());
    }
    std::optional<std::pair<bool, QString>> refused;
    centre.requestAuthorization([&refused](bool granted, QString error) { refused.emplace(granted, error); });
    ASSERT_TRUE(waitUntil([&] { return refused.has_value(); }, 20s));
    EXPECT_FALSE(refused->first);
    EXPECT_TRUE(refused->second.startsWith(QStringLiteral("org.freedesktop.DBus.Error.")))
        << refused->second.toStdString();
}

TEST_F(DBusNotificationsIntegration, PostsTitleBodyDefaultActionAndTheSilentHint)
{
    PeerHost host(QStringLiteral("peer-b"));
    ASSERT_TRUE(host.ownsName());
    DBusUserNotifications centre(QDBusConnection::sessionBus(), QStringLiteral("Wexora"), &m_log, 3000);
    centre.post({.identifier = QStringLiteral("A"),
                 .title = QStringLiteral("今日护罩报告"),
                 .body = QStringLiteral("3 处冲击 <b>"),
                 .silent = true});
    centre.post({.identifier = QStringLiteral("B"), .title = QStringLiteral("T"), .body = QStringLiteral("B")});
    ASSERT_TRUE(waitUntil([&] { return host.peer().calls().size() == 2; }, 20s));
    const auto calls = host.peer().calls();
    EXPECT_EQ(calls[0].appName, QStringLiteral("Wexora"));
    EXPECT_EQ(calls[0].summary, QStringLiteral("今日护罩报告"));
    // No markup capability was announced, so the body goes as written.
    EXPECT_EQ(calls[0].body, QStringLiteral("3 处冲击 <b>"));
    EXPECT_EQ(calls[0].actions.value(0), QStringLiteral("default"));
    EXPECT_EQ(calls[0].hints.value(QStringLiteral("suppress-sound")), QVariant(true));
    EXPECT_EQ(calls[0].timeout, -1);
    EXPECT_FALSE(calls[1].hints.contains(QStringLiteral("suppress-sound")));
}

TEST_F(DBusNotificationsIntegration, BodyIsEscapedForAServiceThatReadsMarkup)
{
    PeerHost host(QStringLiteral("peer-c"));
    ASSERT_TRUE(host.ownsName());
    host.peer().setCapabilities({QStringLiteral("actions"), QStringLiteral("body"), QStringLiteral("body-markup")});
    DBusUserNotifications centre(QDBusConnection::sessionBus(), QStringLiteral("Wexora"), &m_log, 3000);
    // Posted before anything was asked: the service's capabilities are learnt first.
    centre.post({.identifier = QStringLiteral("A"), .title = QStringLiteral("T"), .body = QStringLiteral("a<b>&c")});
    ASSERT_TRUE(waitUntil([&] { return host.peer().calls().size() == 1; }, 20s));
    EXPECT_EQ(host.peer().calls()[0].body, QStringLiteral("a&lt;b&gt;&amp;c"));
}

TEST_F(DBusNotificationsIntegration, DefaultActionBringsBackTheUserInfoOnlyFromTheServiceOwner)
{
    PeerHost host(QStringLiteral("peer-d"));
    ASSERT_TRUE(host.ownsName());
    DBusUserNotifications centre(QDBusConnection::sessionBus(), QStringLiteral("Wexora"), &m_log, 3000);
    QList<QVariantMap> opened;
    QObject::connect(&centre, &UserNotifications::opened, [&opened](const QVariantMap& info) { opened.append(info); });
    centre.post({.identifier = QStringLiteral("A"),
                 .title = QStringLiteral("T"),
                 .body = QStringLiteral("B"),
                 .userInfo = {{QStringLiteral("chat"), QStringLiteral("项目群")}}});
    ASSERT_TRUE(waitUntil([&] { return host.peer().calls().size() == 1; }, 20s));
    // The id is remembered once Notify has answered; give the answer a moment to arrive.
    pumpFor(200);

    // Another connection on the bus imitates the service: not heard.
    {
        auto impostor = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("impostor"));
        auto message =
            QDBusMessage::createSignal(kPath, DBusUserNotifications::kInterface, QStringLiteral("ActionInvoked"));
        message << uint(1) << QStringLiteral("default");
        impostor.send(message);
        pumpFor(300);
        QDBusConnection::disconnectFromBus(QStringLiteral("impostor"));
    }
    EXPECT_TRUE(opened.isEmpty());

    host.emitSignal(QStringLiteral("ActionInvoked"), {uint(99), QStringLiteral("default")}); // not ours
    host.emitSignal(QStringLiteral("ActionInvoked"), {uint(1), QStringLiteral("other")});    // not the tap
    host.emitSignal(QStringLiteral("ActionInvoked"), {uint(1), QStringLiteral("default")});
    ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }, 20s));
    pumpFor(200);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].value(QStringLiteral("chat")), QVariant(QStringLiteral("项目群")));

    // Once closed, it is forgotten.
    host.emitSignal(QStringLiteral("NotificationClosed"), {uint(1), uint(2)});
    pumpFor(200);
    host.emitSignal(QStringLiteral("ActionInvoked"), {uint(1), QStringLiteral("default")});
    pumpFor(300);
    EXPECT_EQ(opened.size(), 1);
}

TEST_F(DBusNotificationsIntegration, AServiceThatStopsAnsweringNeverBlocksTheCaller)
{
    PeerHost host(QStringLiteral("peer-e"));
    ASSERT_TRUE(host.ownsName());
    host.peer().setAnswering(false);
    DBusUserNotifications centre(QDBusConnection::sessionBus(), QStringLiteral("Wexora"), &m_log, 1500);

    QElapsedTimer elapsed;
    elapsed.start();
    std::optional<bool> answer;
    centre.queryAuthorization([&answer](bool allowed) { answer = allowed; });
    centre.post({.identifier = QStringLiteral("A"), .title = QStringLiteral("T"), .body = QStringLiteral("B")});
    // Both calls came back at once, without an answer.
    EXPECT_LT(elapsed.elapsed(), 1000);
    EXPECT_FALSE(answer.has_value());

    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(50);
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }, 20s));
    EXPECT_FALSE(*answer);
    // The event loop kept running while the service said nothing.
    EXPECT_GT(ticks, 3);
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const auto& entry : m_log.entries()) {
                if (entry.message.startsWith(QStringLiteral("capabilities failed")))
                    return true;
            }
            return false;
        },
        20s));
    EXPECT_TRUE(host.peer().calls().isEmpty());
}

TEST_F(DBusNotificationsIntegration, ANotifyThatIsNeverAnsweredIsLoggedAndForgotten)
{
    PeerHost host(QStringLiteral("peer-f"));
    ASSERT_TRUE(host.ownsName());
    host.peer().setNotifyAnswering(false);
    DBusUserNotifications centre(QDBusConnection::sessionBus(), QStringLiteral("Wexora"), &m_log, 1000);
    ASSERT_EQ(query(centre), true);
    QElapsedTimer elapsed;
    elapsed.start();
    centre.post({.identifier = QStringLiteral("A"), .title = QStringLiteral("T"), .body = QStringLiteral("B")});
    EXPECT_LT(elapsed.elapsed(), 500);
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const auto& entry : m_log.entries()) {
                if (entry.message.startsWith(QStringLiteral("notify failed")))
                    return true;
            }
            return false;
        },
        20s));
    // The service comes back: the next notification goes out.
    host.peer().setNotifyAnswering(true);
    centre.post({.identifier = QStringLiteral("B"), .title = QStringLiteral("T2"), .body = QStringLiteral("B2")});
    ASSERT_TRUE(waitUntil([&] { return host.peer().calls().size() == 1; }, 20s));
    EXPECT_EQ(host.peer().calls()[0].summary, QStringLiteral("T2"));
}

} // namespace
} // namespace wexora
