#include "platform/AtSpiAccessibility.h"

#include "AtSpiTestBus.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QThread>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusObjectPath>
#include <QtDBus/QDBusVirtualObject>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>

#include <unistd.h>

using namespace wexora;

namespace {

// What the registry was told, in the order it was told: "register <event>", "deregister <event>" and
// "left" once the layer's connection is gone, each with the sender's unique name.
struct RegistryLog {
    std::mutex mutex;
    QList<std::pair<QString, QString>> entries; // sender, what

    void add(const QString& sender, const QString& what)
    {
        std::lock_guard lock(mutex);
        entries.append({sender, what});
    }
    QList<std::pair<QString, QString>> snapshot()
    {
        std::lock_guard lock(mutex);
        return entries;
    }
};

// The registry's side of registrations, and a root that lists one application, `client`.
class LeaveTestRegistry final : public QDBusVirtualObject {
    Q_OBJECT
public:
    LeaveTestRegistry(RegistryLog& log, QString client) : m_log(log), m_client(std::move(client)) {}

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.type() != QDBusMessage::MethodCallMessage) {
            return false;
        }
        const QString member = message.member();
        if (member == QLatin1String("RegisterEvent") || member == QLatin1String("DeregisterEvent")) {
            const QString event = message.arguments().value(0).toString();
            m_log.add(message.service(), (member == QLatin1String("RegisterEvent") ? QStringLiteral("register ")
                                                                                   : QStringLiteral("deregister ")) +
                                             event);
            connection.send(message.createReply());
        } else if (member == QLatin1String("GetChildren")) {
            const QList<test::AtSpiRef> children{
                {m_client, QDBusObjectPath(QStringLiteral("/org/a11y/atspi/accessible/root"))}};
            connection.send(message.createReply(QVariant::fromValue(children)));
        } else {
            connection.send(message.createErrorReply(QDBusError::UnknownMethod, member));
        }
        return true;
    }

public slots:
    void onNameOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner)
    {
        if (name.startsWith(QLatin1Char(':')) && !oldOwner.isEmpty() && newOwner.isEmpty()) {
            m_log.add(name, QStringLiteral("left"));
        }
    }

private:
    RegistryLog& m_log;
    QString m_client;
};

// A chat client that has stopped answering: every call to it stays out.
class FrozenClient final : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override
    {
        if (message.type() != QDBusMessage::MethodCallMessage) {
            return false;
        }
        ++calls;
        return true; // taken, never answered
    }
    std::atomic<int> calls{0};
};

class AtSpiLeaveTest : public test::AtSpiTestBus {
protected:
    void SetUp() override
    {
        AtSpiTestBus::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        m_registry = std::make_unique<LeaveTestRegistry>(m_log, m_client.baseService());
        ASSERT_TRUE(m_peer.registerService(QStringLiteral("org.a11y.atspi.Registry")));
        ASSERT_TRUE(m_peer.registerVirtualObject(QStringLiteral("/org/a11y/atspi/registry"), m_registry.get()));
        ASSERT_TRUE(m_peer.registerVirtualObject(QStringLiteral("/org/a11y/atspi/accessible/root"), m_registry.get()));
        ASSERT_TRUE(m_client.registerVirtualObject(QStringLiteral("/org/a11y/atspi/accessible/root"), &m_frozen,
                                                   QDBusConnection::SubPath));
        ASSERT_TRUE(m_peer.connect(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                   QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"),
                                   m_registry.get(), SLOT(onNameOwnerChanged(QString, QString, QString))));
        m_registry->moveToThread(&m_peerThread);
        m_frozen.moveToThread(&m_peerThread);
    }

    void TearDown() override
    {
        m_peer.unregisterObject(QStringLiteral("/org/a11y/atspi/registry"));
        m_peer.unregisterObject(QStringLiteral("/org/a11y/atspi/accessible/root"));
        m_client.unregisterObject(QStringLiteral("/org/a11y/atspi/accessible/root"));
        AtSpiTestBus::TearDown();
    }

    // The layer's own registrations, once all six are in.
    QString waitForRegistrations()
    {
        for (QDeadlineTimer deadline(std::chrono::seconds(60)); !deadline.hasExpired(); QThread::msleep(20)) {
            const auto entries = m_log.snapshot();
            if (entries.size() >= 6) {
                return entries.first().first;
            }
        }
        return {};
    }

    bool waitForLeft(const QString& sender)
    {
        for (QDeadlineTimer deadline(std::chrono::seconds(60)); !deadline.hasExpired(); QThread::msleep(20)) {
            for (const auto& [who, what] : m_log.snapshot()) {
                if (who == sender && what == QLatin1String("left")) {
                    return true;
                }
            }
        }
        return false;
    }

    // Every registration was withdrawn, each before the connection went.
    void expectEverythingWithdrawnBeforeLeaving(const QString& sender)
    {
        QStringList registered;
        QStringList withdrawn;
        bool left = false;
        for (const auto& [who, what] : m_log.snapshot()) {
            if (who != sender) {
                continue;
            }
            if (what.startsWith(QLatin1String("register "))) {
                registered.append(what.mid(9));
            } else if (what.startsWith(QLatin1String("deregister "))) {
                EXPECT_FALSE(left) << "withdrawn after the connection had gone: " << what.toStdString();
                withdrawn.append(what.mid(11));
            } else if (what == QLatin1String("left")) {
                left = true;
            }
        }
        EXPECT_TRUE(left);
        ASSERT_FALSE(registered.isEmpty());
        registered.removeDuplicates();
        registered.sort();
        withdrawn.sort();
        EXPECT_EQ(withdrawn, registered);
    }

    RegistryLog m_log;
    std::unique_ptr<LeaveTestRegistry> m_registry;
    FrozenClient m_frozen;
};

// A chat client's accessibility bridge tears its key listener down when its last listener leaves the bus,
// from inside the call it makes for a key it is handling; the registry clearing a vanished listener's
// registrations keeps that call waiting. Leaving withdraws them first, so the registry has nothing left to do.
TEST_F(AtSpiLeaveTest, EveryRegistrationIsWithdrawnAndAnsweredBeforeTheConnectionCloses)
{
    auto ax = AtSpiAccessibility::create(m_address);
    ASSERT_TRUE(ax->isProcessTrusted());
    const QString sender = waitForRegistrations();
    ASSERT_FALSE(sender.isEmpty()) << "the layer registers for the change events once connected";

    ax->leave();
    ASSERT_TRUE(waitForLeft(sender));
    expectEverythingWithdrawnBeforeLeaving(sender);
    EXPECT_FALSE(ax->isProcessTrusted()) << "a layer that left answers nothing";
    EXPECT_FALSE(ax->attributeValue(ax->applicationElement(::getpid()), QStringLiteral("AXRole")).has_value());
    EXPECT_EQ(m_frozen.calls.load(), 0) << "nothing is asked once left";
}

// The process quitting leaves the same way, while its windows are still there.
TEST_F(AtSpiLeaveTest, QuittingTheApplicationLeavesTheBusInOrder)
{
    auto ax = AtSpiAccessibility::create(m_address);
    ASSERT_TRUE(ax->isProcessTrusted());
    const QString sender = waitForRegistrations();
    ASSERT_FALSE(sender.isEmpty());

    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    QCoreApplication::exec(); // emits aboutToQuit on the way out
    ASSERT_TRUE(waitForLeft(sender)) << "the layer still exists: only the quit can have closed its connection";
    expectEverythingWithdrawnBeforeLeaving(sender);
}

// Leaving with a call to a client that never answers: the withdrawals still go out and the connection
// closes once they are answered, without waiting out the frozen call's deadline; the call ends failed.
TEST_F(AtSpiLeaveTest, ACallToAFrozenClientDoesNotHoldTheLeavingUp)
{
    auto ax = AtSpiAccessibility::create(m_address);
    ASSERT_TRUE(ax->isProcessTrusted());
    const QString sender = waitForRegistrations();
    ASSERT_FALSE(sender.isEmpty());

    // The application's element reaches the client through the registry's list (the client is this process).
    const AXElement application = ax->applicationElement(::getpid());
    application.setMessagingTimeout(600.0);
    std::optional<AXResult> read;
    std::thread reader([&] { read = ax->attributeValue(application, QStringLiteral("AXRole")); });
    for (QDeadlineTimer deadline(std::chrono::seconds(60)); m_frozen.calls.load() == 0 && !deadline.hasExpired();) {
        QThread::msleep(10);
    }
    if (m_frozen.calls.load() == 0) {
        ax->leave();
        reader.join();
        FAIL() << "no call reached the client";
    }

    ax->leave();
    reader.join(); // ends with the connection, long before the read's ten minutes
    ASSERT_TRUE(waitForLeft(sender));
    expectEverythingWithdrawnBeforeLeaving(sender);
    ASSERT_TRUE(read.has_value());
    EXPECT_FALSE(read->has_value()) << "a read the client never answered has nothing to hand out";
}

} // namespace

#include "AtSpiLeaveTest.moc"
