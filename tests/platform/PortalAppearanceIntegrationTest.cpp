// The portal appearance against a small settings portal of this test's own, on the private session bus that
// dbus-run-session gives this process: absent, answering, old (Read only), slow and wrongly typed portals.
#include "platform/PortalAppearance.h"

#include "support/RunTask.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QMap>
#include <QPair>
#include <QTimer>

#include <gtest/gtest.h>
#include <memory>

namespace wexora {
namespace {

using namespace std::chrono_literals;

const QString kAppearanceNs = QStringLiteral("org.freedesktop.appearance");
const QString kInterfaceNs = QStringLiteral("org.gnome.desktop.interface");

// org.freedesktop.portal.Settings with values set by the test.
class FakePortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    QMap<QPair<QString, QString>, QVariant> values;
    int delayMs = 0;
    bool hasReadOne = true;

public slots:
    QDBusVariant ReadOne(const QString& nameSpace, const QString& key)
    {
        if (!hasReadOne) {
            sendErrorReply(QDBusError::UnknownMethod, QStringLiteral("no ReadOne here"));
            return {};
        }
        return answer(nameSpace, key, false);
    }
    QDBusVariant Read(const QString& nameSpace, const QString& key) { return answer(nameSpace, key, true); }

private:
    QDBusVariant answer(const QString& nameSpace, const QString& key, bool wrapped)
    {
        const auto found = values.find({nameSpace, key});
        if (found == values.end()) {
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("no such key"));
            return {};
        }
        QDBusVariant value(*found);
        if (wrapped)
            value = QDBusVariant(QVariant::fromValue(value));
        if (delayMs > 0) {
            setDelayedReply(true);
            const QDBusMessage reply = message().createReply(QVariant::fromValue(value));
            QTimer::singleShot(delayMs, [bus = connection(), reply] { bus.send(reply); });
            return {};
        }
        return value;
    }
};

class PortalAppearanceIntegration : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_SKIP() << "needs a private session bus (run under dbus-run-session)";
        const auto bus =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("appearance-reader"));
        if (!bus.isConnected())
            GTEST_SKIP() << "the session bus does not answer";
        if (bus.interface()->isServiceRegistered(QString::fromLatin1(PortalAppearance::kService)))
            GTEST_SKIP() << "a settings portal already runs on this bus";
    }

    void TearDown() override
    {
        if (m_servingBus) {
            m_servingBus->unregisterObject(QString::fromLatin1(PortalAppearance::kPath));
            m_servingBus->unregisterService(QString::fromLatin1(PortalAppearance::kService));
            QDBusConnection::disconnectFromBus(m_servingBus->name());
            m_servingBus.reset();
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("appearance-reader"));
    }

    // Serves the portal on a second connection of this process, so the reader talks to it over the bus.
    void servePortal()
    {
        m_servingBus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-portal")));
        ASSERT_TRUE(m_servingBus->registerObject(QString::fromLatin1(PortalAppearance::kPath), &m_portal,
                                                 QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(m_servingBus->registerService(QString::fromLatin1(PortalAppearance::kService)));
    }

    void announce(const QString& nameSpace, const QString& key, const QVariant& value)
    {
        auto signal = QDBusMessage::createSignal(QString::fromLatin1(PortalAppearance::kPath),
                                                 QString::fromLatin1(PortalAppearance::kInterface),
                                                 QStringLiteral("SettingChanged"));
        signal << nameSpace << key << QVariant::fromValue(QDBusVariant(value));
        ASSERT_TRUE(m_servingBus->send(signal));
    }

    std::unique_ptr<PortalAppearance> startedReader(std::chrono::milliseconds timeout = 5s)
    {
        // A connection of its own: the shared session bus holds back signal delivery until the application's
        // main loop runs, which a test never starts.
        auto reader = std::make_unique<PortalAppearance>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("appearance-reader")), timeout);
        reader->start();
        EXPECT_TRUE(waitUntil([&] { return reader->isSettled(); }, 10s));
        return reader;
    }

    FakePortal m_portal;
    std::unique_ptr<QDBusConnection> m_servingBus;
};

TEST_F(PortalAppearanceIntegration, NoPortalMeansLightWithAnimations)
{
    const auto reader = startedReader();
    EXPECT_EQ(reader->colorScheme(), ColorScheme::light);
    EXPECT_FALSE(reader->reduceMotion());
}

TEST_F(PortalAppearanceIntegration, ReadsTheSchemeAndFollowsChanges)
{
    m_portal.values[{kAppearanceNs, QStringLiteral("color-scheme")}] = QVariant::fromValue(1u);
    m_portal.values[{kInterfaceNs, QStringLiteral("enable-animations")}] = true;
    servePortal();
    const auto reader = startedReader();
    EXPECT_EQ(reader->colorScheme(), ColorScheme::dark);
    EXPECT_FALSE(reader->reduceMotion());

    QList<ColorScheme> schemes;
    QObject::connect(reader.get(), &Appearance::colorSchemeChanged, reader.get(),
                     [&](ColorScheme scheme) { schemes.append(scheme); });
    announce(kAppearanceNs, QStringLiteral("color-scheme"), QVariant::fromValue(2u));
    announce(kInterfaceNs, QStringLiteral("enable-animations"), false);
    // "No preference" is light as well, so it announces nothing new.
    announce(kAppearanceNs, QStringLiteral("color-scheme"), QVariant::fromValue(0u));
    announce(kAppearanceNs, QStringLiteral("color-scheme"), QVariant::fromValue(1u));
    EXPECT_TRUE(waitUntil([&] { return schemes.size() == 2 && reader->reduceMotion(); }));
    EXPECT_EQ(schemes, (QList<ColorScheme>{ColorScheme::light, ColorScheme::dark}));
}

TEST_F(PortalAppearanceIntegration, OldPortalWithReadOnly)
{
    m_portal.hasReadOne = false;
    m_portal.values[{kAppearanceNs, QStringLiteral("color-scheme")}] = QVariant::fromValue(1u);
    m_portal.values[{kInterfaceNs, QStringLiteral("enable-animations")}] = false;
    servePortal();
    const auto reader = startedReader();
    EXPECT_EQ(reader->colorScheme(), ColorScheme::dark);
    EXPECT_TRUE(reader->reduceMotion());
}

TEST_F(PortalAppearanceIntegration, SlowPortalKeepsDefaultsButLaterChangesCount)
{
    m_portal.delayMs = 1500;
    m_portal.values[{kAppearanceNs, QStringLiteral("color-scheme")}] = QVariant::fromValue(1u);
    m_portal.values[{kInterfaceNs, QStringLiteral("enable-animations")}] = false;
    servePortal();
    const auto reader = startedReader(200ms);
    EXPECT_EQ(reader->colorScheme(), ColorScheme::light);
    EXPECT_FALSE(reader->reduceMotion());
    announce(kAppearanceNs, QStringLiteral("color-scheme"), QVariant::fromValue(1u));
    EXPECT_TRUE(waitUntil([&] { return reader->colorScheme() == ColorScheme::dark; }));
}

TEST_F(PortalAppearanceIntegration, WrongTypesAreIgnored)
{
    m_portal.values[{kAppearanceNs, QStringLiteral("color-scheme")}] = QStringLiteral("dark");
    m_portal.values[{kInterfaceNs, QStringLiteral("enable-animations")}] = QVariant::fromValue(0u);
    servePortal();
    const auto reader = startedReader();
    EXPECT_EQ(reader->colorScheme(), ColorScheme::light);
    EXPECT_FALSE(reader->reduceMotion());

    // A wrongly typed change is dropped; the next good one still arrives, in order.
    announce(kAppearanceNs, QStringLiteral("color-scheme"), 3.5);
    announce(kInterfaceNs, QStringLiteral("enable-animations"), QStringLiteral("no"));
    announce(kAppearanceNs, QStringLiteral("other-key"), QVariant::fromValue(1u));
    announce(kAppearanceNs, QStringLiteral("color-scheme"), QVariant::fromValue(1u));
    EXPECT_TRUE(waitUntil([&] { return reader->colorScheme() == ColorScheme::dark; }));
    EXPECT_FALSE(reader->reduceMotion());
}

} // namespace
} // namespace wexora

#include "PortalAppearanceIntegrationTest.moc"
