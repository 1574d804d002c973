// The Secret Service keychain against a real gnome-keyring-daemon on the private session bus that
// dbus-run-session gives this process. The daemon runs in a throw-away home and is unlocked with a
// known password, so nothing here can reach the developer's own keyring.
#include "platform/SecretServiceKeychain.h"
#include "support/KeychainCalls.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <signal.h>

namespace wexora {
namespace {

const QString kSecretsName = QStringLiteral("org.freedesktop.secrets");
const QString kSecretsPath = QStringLiteral("/org/freedesktop/secrets");
const QString kServiceInterface = QStringLiteral("org.freedesktop.Secret.Service");
const QString kDefaultCollection = QStringLiteral("/org/freedesktop/secrets/aliases/default");
const QByteArray kPassword = "wexora-test";

// The Secret Service's secret struct (session, parameters, value, content type).
struct ServiceSecret {
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};

QDBusArgument& operator<<(QDBusArgument& arg, const ServiceSecret& secret)
{
    arg.beginStructure();
    arg << secret.session << secret.parameters << secret.value << secret.contentType;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, ServiceSecret& secret)
{
    arg.beginStructure();
    arg >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    arg.endStructure();
    return arg;
}

} // namespace
} // namespace wexora

Q_DECLARE_METATYPE(wexora::ServiceSecret)

namespace wexora {
namespace {

using StringMap = QMap<QString, QString>;
using namespace keychainCalls;

QDBusMessage callSecrets(const QString& path, const QString& interface, const QString& method,
                         const QVariantList& args = {})
{
    QDBusMessage call = QDBusMessage::createMethodCall(kSecretsName, path, interface, method);
    call.setArguments(args);
    return QDBusConnection::sessionBus().call(call, QDBus::Block, 10000);
}

bool secretsNameOwned()
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(kSecretsName).value();
}

class KeychainIntegrationTest : public ::testing::Test {
public:
    static void SetUpTestSuite()
    {
        m_fatalSetup.clear();
        // libsecret keeps its session with the first daemon for the life of the process.
        if (m_started) {
            m_fatalSetup = "the keyring daemon can only be started once per process (no --gtest_repeat)";
            return;
        }
        m_started = true;
        if (!QDBusConnection::sessionBus().isConnected()) {
            m_fatalSetup = "no session bus: run this test under dbus-run-session";
            return;
        }
        // A secrets service already on this bus would be someone's real keyring.
        if (secretsNameOwned()) {
            m_fatalSetup = "org.freedesktop.secrets is already owned: run this test on a private bus";
            return;
        }
        m_root = std::make_unique<QTemporaryDir>();
        if (!m_root->isValid()) {
            m_fatalSetup = "cannot create a temporary folder";
            return;
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QStringList folders{QStringLiteral("home"), QStringLiteral("data"), QStringLiteral("config"),
                                  QStringLiteral("cache"), QStringLiteral("runtime")};
        for (const QString& folder : folders) {
            const QString path = m_root->filePath(folder);
            QDir().mkpath(path);
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        env.insert(QStringLiteral("HOME"), m_root->filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_root->filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_root->filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), m_root->filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_root->filePath(QStringLiteral("runtime")));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));

        // The daemon asks a prompter (started by the bus) to unlock a locked keyring. With no display it
        // gives up at once; on a developer's desktop it would open a dialog, so take the display away.
        qDBusRegisterMetaType<StringMap>();
        QDBusMessage update = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("UpdateActivationEnvironment"));
        update << QVariant::fromValue(
            StringMap{{QStringLiteral("DISPLAY"), QString()}, {QStringLiteral("WAYLAND_DISPLAY"), QString()}});
        QDBusConnection::sessionBus().call(update, QDBus::Block, 5000);

        m_daemon = std::make_unique<QProcess>();
        m_daemon->setProcessEnvironment(env);
        m_daemon->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_daemon->setStandardOutputFile(QProcess::nullDevice());
        m_daemon->start(
            QStringLiteral("gnome-keyring-daemon"),
            {QStringLiteral("--foreground"), QStringLiteral("--components=secrets"), QStringLiteral("--unlock")});
        if (!m_daemon->waitForStarted(10000)) {
            m_fatalSetup = "cannot start gnome-keyring-daemon: " + m_daemon->errorString().toStdString();
            return;
        }
        // The daemon reads the password up to end of input before it takes its bus name.
        m_daemon->write(kPassword);
        m_daemon->waitForBytesWritten(5000);
        m_daemon->closeWriteChannel();

        const QDeadlineTimer deadline(15000);
        while (!secretsNameOwned()) {
            if (deadline.hasExpired() || m_daemon->state() != QProcess::Running) {
                m_fatalSetup = "gnome-keyring-daemon did not take org.freedesktop.secrets";
                return;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            QThread::msleep(50);
        }
        if (defaultCollection().isEmpty()) {
            m_fatalSetup = "the keyring has no default collection";
        }
    }

    static void TearDownTestSuite()
    {
        if (m_daemon) {
            ::kill(static_cast<pid_t>(m_daemon->processId()), SIGCONT);
            m_daemon->terminate();
            if (!m_daemon->waitForFinished(5000)) {
                m_daemon->kill();
                m_daemon->waitForFinished(5000);
            }
            m_daemon.reset();
        }
        m_root.reset();
    }

    void SetUp() override
    {
        if (!m_fatalSetup.empty()) {
            FAIL() << m_fatalSetup;
        }
    }

protected:
    // The object path of the collection behind the "default" alias, or empty.
    static QString defaultCollection()
    {
        const QDBusMessage reply =
            callSecrets(kSecretsPath, kServiceInterface, QStringLiteral("ReadAlias"), {QStringLiteral("default")});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            return {};
        }
        const QString path = qvariant_cast<QDBusObjectPath>(reply.arguments().at(0)).path();
        return path == QStringLiteral("/") ? QString() : path;
    }

    // Items the service holds for (service, account), as (unlocked, locked) counts.
    static std::pair<int, int> itemCounts(const QString& service, const QString& account)
    {
        const QDBusMessage reply = callSecrets(
            kSecretsPath, kServiceInterface, QStringLiteral("SearchItems"),
            {QVariant::fromValue(StringMap{{QStringLiteral("user"), account}, {QStringLiteral("server"), service}})});
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        if (reply.arguments().size() != 2) {
            return {-1, -1};
        }
        return {static_cast<int>(qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(0)).size()),
                static_cast<int>(qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(1)).size())};
    }

    static void lockDefaultCollection()
    {
        const QDBusMessage reply =
            callSecrets(kSecretsPath, kServiceInterface, QStringLiteral("Lock"),
                        {QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(kDefaultCollection)})});
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }

    // Unlocking through the public interface needs a prompt; gnome-keyring's own interface takes the
    // password directly over a plain session.
    static void unlockDefaultCollection()
    {
        qDBusRegisterMetaType<ServiceSecret>();
        const QDBusMessage opened =
            callSecrets(kSecretsPath, kServiceInterface, QStringLiteral("OpenSession"),
                        {QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString()))});
        ASSERT_EQ(opened.type(), QDBusMessage::ReplyMessage) << opened.errorMessage().toStdString();
        ASSERT_EQ(opened.arguments().size(), 2);
        const auto session = qvariant_cast<QDBusObjectPath>(opened.arguments().at(1));
        const ServiceSecret master{session, QByteArray(), kPassword, QStringLiteral("text/plain")};
        const QDBusMessage reply =
            callSecrets(kSecretsPath, QStringLiteral("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"),
                        QStringLiteral("UnlockWithMasterPassword"),
                        {QVariant::fromValue(QDBusObjectPath(defaultCollection())), QVariant::fromValue(master)});
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        callSecrets(session.path(), QStringLiteral("org.freedesktop.Secret.Session"), QStringLiteral("Close"));
    }

    static void pauseDaemon(bool paused)
    {
        ASSERT_EQ(::kill(static_cast<pid_t>(m_daemon->processId()), paused ? SIGSTOP : SIGCONT), 0);
    }

    // Each test uses its own service names so no test depends on another's leftovers.
    QString serviceName(const char* suffix = "") const
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        return QStringLiteral("com.wexora.test.%1.%2%3")
            .arg(QString::fromLatin1(info->name()), QString::number(QCoreApplication::applicationPid()),
                 QString::fromLatin1(suffix));
    }

    SecretServiceKeychain m_keychain{10000};

    static inline bool m_started = false;
    static inline std::string m_fatalSetup;
    static inline std::unique_ptr<QTemporaryDir> m_root;
    static inline std::unique_ptr<QProcess> m_daemon;
};

TEST_F(KeychainIntegrationTest, BytesRoundTripExactly)
{
    QByteArray large(64 * 1024, '\0');
    for (int i = 0; i < large.size(); ++i) {
        large[i] = static_cast<char>(i * 7 + 3);
    }
    const struct {
        const char* name;
        QByteArray data;
    } cases[] = {
        {"utf8 text", QStringLiteral("账号 state {\"k\":1}").toUtf8()},
        {"empty", QByteArray("")},
        {"nul and invalid utf-8", QByteArray("a\0b\xff\xfe\xc3", 6)},
        {"trailing nul", QByteArray("tail\0", 5)},
        {"large", large},
    };
    const QString service = serviceName();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString account = QString::fromLatin1(c.name);
        ASSERT_TRUE(write(m_keychain, service, account, c.data).has_value());
        const auto got = read(m_keychain, service, account);
        ASSERT_TRUE(got.has_value());
        ASSERT_TRUE(got->data.has_value());
        EXPECT_EQ(got->data.value(), c.data);
    }
}

TEST_F(KeychainIntegrationTest, MissingItemIsNotFoundAndStoredItemIsFound)
{
    const QString service = serviceName();
    const auto missing = read(m_keychain, service, QStringLiteral("account.state"));
    ASSERT_TRUE(missing.has_value());
    EXPECT_FALSE(missing->data.has_value());

    ASSERT_TRUE(write(m_keychain, service, QStringLiteral("account.state"), "v").has_value());
    const auto found = read(m_keychain, service, QStringLiteral("account.state"));
    ASSERT_TRUE(found.has_value());
    ASSERT_TRUE(found->data.has_value());
    EXPECT_EQ(found->data.value(), QByteArray("v"));
}

TEST_F(KeychainIntegrationTest, WritingTwiceKeepsOneItemWithTheSecondValue)
{
    const QString service = serviceName();
    const QString account = QStringLiteral("account.state");
    ASSERT_TRUE(write(m_keychain, service, account, "first").has_value());
    ASSERT_TRUE(write(m_keychain, service, account, "second").has_value());
    const auto got = read(m_keychain, service, account);
    ASSERT_TRUE(got.has_value() && got->data.has_value());
    EXPECT_EQ(got->data.value(), QByteArray("second"));
    EXPECT_EQ(itemCounts(service, account), std::make_pair(1, 0));
}

TEST_F(KeychainIntegrationTest, RemovedItemIsNotFoundAndRemovingAbsentSucceeds)
{
    const QString service = serviceName();
    const QString account = QStringLiteral("llm.apiKey");
    ASSERT_TRUE(write(m_keychain, service, account, "key").has_value());
    EXPECT_TRUE(remove(m_keychain, service, account).has_value());
    const auto got = read(m_keychain, service, account);
    ASSERT_TRUE(got.has_value());
    EXPECT_FALSE(got->data.has_value());
    EXPECT_EQ(itemCounts(service, account), std::make_pair(0, 0));

    EXPECT_TRUE(remove(m_keychain, service, account).has_value());
    EXPECT_TRUE(remove(m_keychain, serviceName(".never"), account).has_value());
}

TEST_F(KeychainIntegrationTest, ServicesAndAccountsAreIsolated)
{
    const QString first = serviceName(".a");
    const QString second = serviceName(".b");
    ASSERT_TRUE(write(m_keychain, first, QStringLiteral("name"), "from a").has_value());
    ASSERT_TRUE(write(m_keychain, second, QStringLiteral("name"), "from b").has_value());
    ASSERT_TRUE(write(m_keychain, first, QStringLiteral("other"), "other of a").has_value());

    const auto a = read(m_keychain, first, QStringLiteral("name"));
    const auto b = read(m_keychain, second, QStringLiteral("name"));
    ASSERT_TRUE(a.has_value() && a->data.has_value());
    ASSERT_TRUE(b.has_value() && b->data.has_value());
    EXPECT_EQ(a->data.value(), QByteArray("from a"));
    EXPECT_EQ(b->data.value(), QByteArray("from b"));

    ASSERT_TRUE(remove(m_keychain, first, QStringLiteral("name")).has_value());
    const auto stillB = read(m_keychain, second, QStringLiteral("name"));
    ASSERT_TRUE(stillB.has_value() && stillB->data.has_value());
    EXPECT_EQ(stillB->data.value(), QByteArray("from b"));
    const auto other = read(m_keychain, first, QStringLiteral("other"));
    ASSERT_TRUE(other.has_value() && other->data.has_value());
    EXPECT_EQ(other->data.value(), QByteArray("other of a"));
    const auto missing = read(m_keychain, second, QStringLiteral("other"));
    ASSERT_TRUE(missing.has_value());
    EXPECT_FALSE(missing->data.has_value());
}

TEST_F(KeychainIntegrationTest, LockedKeyringFailsInsteadOfReportingNotFoundOrSuccess)
{
    const QString service = serviceName();
    const QString account = QStringLiteral("account.state");
    ASSERT_TRUE(write(m_keychain, service, account, "before lock").has_value());

    lockDefaultCollection();
    {
        // Unlocked again even when a check below stops the test early, so later tests find it open.
        struct Unlock {
            ~Unlock() { unlockDefaultCollection(); }
        } unlockAtEnd;
        ASSERT_EQ(itemCounts(service, account), std::make_pair(0, 1));
        const auto got = read(m_keychain, service, account);
        EXPECT_FALSE(got.has_value()) << "a locked item must read as failed, not as found or missing";
        EXPECT_FALSE(write(m_keychain, service, account, "while locked").has_value());
        EXPECT_FALSE(remove(m_keychain, service, account).has_value()) << "the locked item is still there";
        // The service still knows which items exist behind the lock, so absence stays certain.
        const auto absent = read(m_keychain, service, QStringLiteral("never.written"));
        ASSERT_TRUE(absent.has_value());
        EXPECT_FALSE(absent->data.has_value());
    }

    const auto after = read(m_keychain, service, account);
    ASSERT_TRUE(after.has_value() && after->data.has_value());
    EXPECT_EQ(after->data.value(), QByteArray("before lock"));
    EXPECT_EQ(itemCounts(service, account), std::make_pair(1, 0));
}

TEST_F(KeychainIntegrationTest, UnansweringKeyringFailsWithinTheTimeOut)
{
    const QString service = serviceName();
    ASSERT_TRUE(write(m_keychain, service, QStringLiteral("name"), "value").has_value());

    SecretServiceKeychain impatient(1000);
    pauseDaemon(true);
    const auto got = read(impatient, service, QStringLiteral("name"));
    // Refused outright: it must not run later, once the keyring answers the abandoned read.
    const auto written = write(impatient, service, QStringLiteral("name"), "other");
    pauseDaemon(false);
    EXPECT_FALSE(got.has_value());
    EXPECT_FALSE(written.has_value());

    const auto again = read(m_keychain, service, QStringLiteral("name"));
    ASSERT_TRUE(again.has_value() && again->data.has_value());
    EXPECT_EQ(again->data.value(), QByteArray("value"));
}

// No call spins an event loop of its own: a timer due while a read waits for the keyring fires only once the
// call has returned to the event loop, and the call it makes then waits for the read instead of running
// inside it or overtaking it.
TEST_F(KeychainIntegrationTest, ATimerDuringAReadFiresOutsideItAndItsCallWaitsItsTurn)
{
    const QString service = serviceName();
    const QString account = QStringLiteral("name");
    ASSERT_TRUE(write(m_keychain, service, account, "old").has_value());

    bool fired = false;
    std::optional<QCoro::Task<Keychain::Result>> overwrite;
    QObject context;
    QTimer::singleShot(0, &context, [&] {
        fired = true;
        overwrite.emplace(m_keychain.write(service, account, "new"));
    });
    pauseDaemon(true);
    {
        // The daemon runs again even when a check below stops the test early.
        struct Resume {
            ~Resume() { pauseDaemon(false); }
        } resumeAtEnd;
        auto reading = m_keychain.read(service, account);
        EXPECT_FALSE(fired) << "the timer fired inside the read: the call ran an event loop";
        ASSERT_TRUE(waitUntil([&] { return fired; }));
        ASSERT_TRUE(overwrite.has_value());
        EXPECT_FALSE(reading.isReady());
        EXPECT_FALSE(overwrite->isReady());
        pauseDaemon(false);

        const auto got = runTask(std::move(reading), std::chrono::seconds(30));
        ASSERT_TRUE(got.has_value() && got->has_value() && (*got)->data.has_value());
        EXPECT_EQ((*got)->data.value(), QByteArray("old")) << "the write overtook the read";
        const auto written = runTask(std::move(*overwrite), std::chrono::seconds(30));
        EXPECT_TRUE(written.has_value() && written->has_value());
    }
    const auto after = read(m_keychain, service, account);
    ASSERT_TRUE(after.has_value() && after->data.has_value());
    EXPECT_EQ(after->data.value(), QByteArray("new"));
    EXPECT_EQ(itemCounts(service, account), std::make_pair(1, 0));
}

} // namespace
} // namespace wexora
