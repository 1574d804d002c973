#pragma once

#include <QtCore/QDeadlineTimer>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMetaType>
#include <QtDBus/QDBusObjectPath>

#include <gtest/gtest.h>

#include <chrono>

namespace wexora::test {

// An element reference as the accessibility bus carries it: (bus name, object path).
struct AtSpiRef {
    QString service;
    QDBusObjectPath path;
};

inline QDBusArgument& operator<<(QDBusArgument& argument, const AtSpiRef& ref)
{
    argument.beginStructure();
    argument << ref.service << ref.path;
    argument.endStructure();
    return argument;
}

inline const QDBusArgument& operator>>(const QDBusArgument& argument, AtSpiRef& ref)
{
    argument.beginStructure();
    argument >> ref.service >> ref.path;
    argument.endStructure();
    return argument;
}

} // namespace wexora::test

Q_DECLARE_METATYPE(wexora::test::AtSpiRef)

namespace wexora::test {

// A private accessibility bus with two peers of its own, the registry's and one chat client's. Fixtures register
// their objects on them after SetUp and move those objects to `m_peerThread`, so the peers answer on a thread of
// their own, as other processes would, while the test blocks in the layer's calls.
class AtSpiTestBus : public ::testing::Test {
protected:
    static inline const QString kRegistryConnection = QStringLiteral("atspi-test-registry");
    static inline const QString kClientConnection = QStringLiteral("atspi-test-client");

    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_address = QStringLiteral("unix:path=") + m_dir.filePath(QStringLiteral("bus"));
        m_bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                    QStringLiteral("--address=") + m_address});
        ASSERT_TRUE(m_bus.waitForStarted());
        qDBusRegisterMetaType<AtSpiRef>();
        qDBusRegisterMetaType<QList<AtSpiRef>>();
        m_peerThread.start();
        m_peer = connect(kRegistryConnection);
        m_client = connect(kClientConnection);
        ASSERT_TRUE(m_peer.isConnected());
        ASSERT_TRUE(m_client.isConnected());
    }

    // Fixtures unregister their objects first.
    void TearDown() override
    {
        QDBusConnection::disconnectFromBus(kRegistryConnection);
        QDBusConnection::disconnectFromBus(kClientConnection);
        m_peerThread.quit();
        m_peerThread.wait();
        m_bus.terminate();
        m_bus.waitForFinished();
    }

    QTemporaryDir m_dir;
    QString m_address;
    QProcess m_bus;
    QThread m_peerThread;
    QDBusConnection m_peer{QString()};
    QDBusConnection m_client{QString()};

private:
    QDBusConnection connect(const QString& name) const
    {
        // The bus may take a moment to listen once started.
        for (QDeadlineTimer deadline(std::chrono::seconds(30)); !deadline.hasExpired(); QThread::msleep(50)) {
            QDBusConnection peer = QDBusConnection::connectToBus(m_address, name);
            if (peer.isConnected()) {
                return peer;
            }
            QDBusConnection::disconnectFromBus(name);
        }
        return QDBusConnection(name);
    }
};

} // namespace wexora::test
