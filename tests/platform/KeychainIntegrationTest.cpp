// The Secret Service keychain against a real gnome-keyring-daemon on the private session bus that
// dbus-run-session gives this process. The daemon runs in a throw-away home and is unlocked with a
// known password, so nothing here can reach the developer's own keyring.
#include "platform/SecretServiceKeychain.h"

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

QDBusArgument& operator<<(QDBusArgument& arg, const ServiceSecret& secret) {
    arg.beginStructure();
    arg << secret.session << secret.parameters << secret.value << secret.contentType;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, ServiceSecret& secret) {
    arg.beginStructure();
    arg >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    arg.endStructure();
    return arg;
}

}  // namespace
}  // namespace wexora

Q_DECLARE_METATYPE(wexora::ServiceSecret)

namespace wexora {
namespace {

using StringMap = QMap<QString, QString>;

QDBusMessage callSecrets(const QString& path, const QString& interface, const QString& method,
                         const QVariantList& args = {}) {
    QDBusMessage call = QDBusMessage::createMethodCall(kSecretsName, path, interface, method);
    call.setArguments(args);
    return QDBusConnection::sessionBus().call(call, QDBus::Block, 10000);
}

bool secretsNameOwned() {
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(kSecretsName).value();
}

class KeychainIntegrationTest : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        fatalSetup_.clear();
        // libsecret keeps its session with the first daemon for the life of the process.
        if (started_) {
            fatalSetup_ = "the keyring daemon can only be started once per process (no --gtest_repeat)";
            return;
        }
        started_ = true;
        if (!QDBusConnection::sessionBus().isConnected()) {
            fatalSetup_ = "no session bus: run this test under dbus-run-session";
            return;
        }
        // A secrets service already on this bus would be someone's real keyring.
        if (secretsNameOwned()) {
            fatalSetup_ = "org.freedesktop.secrets is already owned: run this test on a private bus";
            return;
        }
        root_ = std::make_unique<QTemporaryDir>();
        if (!root_->isValid()) {
            fatalSetup_ = "cannot create a temporary folder";
            return;
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QStringList folders{QStringLiteral("home"), QStringLiteral("data"), QStringLiteral("config"),
                                  QStringLiteral("cache"), QStringLiteral("runtime")};
        for (const QString& folder : folders) {
            const QString path = root_->filePath(folder);
            QDir().mkpath(path);
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        env.insert(QStringLiteral("HOME"), root_->filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), root_->filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), root_->filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), root_->filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root_->filePath(QStringLiteral("runtime")));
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

        daemon_ = std::make_unique<QProcess>();
        daemon_->setProcessEnvironment(env);
        daemon_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        daemon_->setStandardOutputFile(QProcess::nullDevice());
        daemon_->start(QStringLiteral("gnome-keyring-daemon"),
                       {QStringLiteral("--foreground"), QStringLiteral("--components=secrets"),
                        QStringLiteral("--unlock")});
        if (!daemon_->waitForStarted(10000)) {
            fatalSetup_ = "cannot start gnome-keyring-daemon: " + daemon_->errorString().toStdString();
            return;
        }
        // The daemon reads the password up to end of input before it takes its bus name.
        daemon_->write(kPassword);
        daemon_->waitForBytesWritten(5000);
        daemon_->closeWriteChannel();

        const QDeadlineTimer deadline(15000);
        while (!secretsNameOwned()) {
            if (deadline.hasExpired() || daemon_->state() != QProcess::Running) {
                fatalSetup_ = "gnome-keyring-daemon did not take org.freedesktop.secrets";
                return;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            QThread::msleep(50);
        }
        if (defaultCollection().isEmpty()) {
            fatalSetup_ = "the keyring has no default collection";
        }
    }

    static void TearDownTestSuite() {
        if (daemon_) {
            ::kill(static_cast<pid_t>(daemon_->processId()), SIGCONT);
            daemon_->terminate();
            if (!daemon_->waitForFinished(5000)) {
                daemon_->kill();
                daemon_->waitForFinished(5000);
            }
            daemon_.reset();
        }
        root_.reset();
    }

    void SetUp() override {
        if (!fatalSetup_.empty()) {
            FAIL() << fatalSetup_;
        }
    }

protected:
    // The object path of the collection behind the "default" alias, or empty.
    static QString defaultCollection() {
        const QDBusMessage reply =
            callSecrets(kSecretsPath, kServiceInterface, QStringLiteral("ReadAlias"), {QStringLiteral("default")});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            return {};
        }
        const QString path = qvariant_cast<QDBusObjectPath>(reply.arguments().at(0)).path();
        return path == QStringLiteral("/") ? QString() : path;
    }

    // Items the service holds for (service, account), as (unlocked, locked) counts.
    static std::pair<int, int> itemCounts(const QString& service, const QString& account) {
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

    static void lockDefaultCollection() {
        const QDBusMessage reply =
            callSecrets(kSecretsPath, kServiceInterface, QStringLiteral("Lock"),
                        {QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(kDefaultCollection)})});
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }

    // Unlocking through the public interface needs a prompt; gnome-keyring's own interface takes the
    // password directly over a plain session.
    static void unlockDefaultCollection() {
        qDBusRegisterMetaType<ServiceSecret>();
        const QDBusMessage opened =
            callSecrets(kSecretsPath, kServiceInterface, QStringLiteral("OpenSession"),
                        {QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString()))});
        ASSERT_EQ(opened.type(), QDBusMessage::ReplyMessage) << opened.errorMessage().toStdString();
        ASSERT_EQ(opened.arguments().size(), 2);
        const auto session = qvariant_cast<QDBusObjectPath>(opened.arguments().at(1));
        const ServiceSecret master{session, QByteArray(), kPassword, QStringLiteral("text/plain")};
        const QDBusMessage reply = callSecrets(
            kSecretsPath, QStringLiteral("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"),
            QStringLiteral("UnlockWithMasterPassword"),
            {QVariant::fromValue(QDBusObjectPath(defaultCollection())), QVariant::fromValue(master)});
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        callSecrets(session.path(), QStringLiteral("org.freedesktop.Secret.Session"), QStringLiteral("Close"));
    }

    static void pauseDaemon(bool paused) {
        ASSERT_EQ(::kill(static_cast<pid_t>(daemon_->processId()), paused ? SIGSTOP : SIGCONT), 0);
    }

    // Each test uses its own service names so no test depends on another's leftovers.
    QString serviceName(const char* suffix = "") const {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        return QStringLiteral("com.wexora.test.%1.%2%3")
            .arg(QString::fromLatin1(info->name()), QString::number(QCoreApplication::applicationPid()),
                 QString::fromLatin1(suffix));
    }

    SecretServiceKeychain keychain_{10000};

    static inline bool started_ = false;
    static inline std::string fatalSetup_;
    static inline std::unique_ptr<QTemporaryDir> root_;
    static inline std::unique_ptr<QProcess> daemon_;
};

TEST_F(KeychainIntegrationTest, BytesRoundTripExactly) {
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
        ASSERT_TRUE(keychain_.write(service, account, c.data).has_value());
        const auto read = keychain_.read(service, account);
        ASSERT_TRUE(read.has_value());
        ASSERT_TRUE(read->has_value());
        EXPECT_EQ(read->value(), c.data);
    }
}

TEST_F(KeychainIntegrationTest, MissingItemIsNotFoundAndStoredItemIsFound) {
    const QString service = serviceName();
    const auto missing = keychain_.read(service, QStringLiteral("account.state"));
    ASSERT_TRUE(missing.has_value());
    EXPECT_FALSE(missing->has_value());

    ASSERT_TRUE(keychain_.write(service, QStringLiteral("account.state"), "v").has_value());
    const auto found = keychain_.read(service, QStringLiteral("account.state"));
    ASSERT_TRUE(found.has_value());
    ASSERT_TRUE(found->has_value());
    EXPECT_EQ(found->value(), QByteArray("v"));
}

TEST_F(KeychainIntegrationTest, WritingTwiceKeepsOneItemWithTheSecondValue) {
    const QString service = serviceName();
    const QString account = QStringLiteral("account.state");
    ASSERT_TRUE(keychain_.write(service, account, "first").has_value());
    ASSERT_TRUE(keychain_.write(service, account, "second").has_value());
    const auto read = keychain_.read(service, account);
    ASSERT_TRUE(read.has_value() && read->has_value());
    EXPECT_EQ(read->value(), QByteArray("second"));
    EXPECT_EQ(itemCounts(service, account), std::make_pair(1, 0));
}

TEST_F(KeychainIntegrationTest, RemovedItemIsNotFoundAndRemovingAbsentSucceeds) {
    const QString service = serviceName();
    const QString account = QStringLiteral("llm.apiKey");
    ASSERT_TRUE(keychain_.write(service, account, "key").has_value());
    EXPECT_TRUE(keychain_.remove(service, account).has_value());
    const auto read = keychain_.read(service, account);
    ASSERT_TRUE(read.has_value());
    EXPECT_FALSE(read->has_value());
    EXPECT_EQ(itemCounts(service, account), std::make_pair(0, 0));

    EXPECT_TRUE(keychain_.remove(service, account).has_value());
    EXPECT_TRUE(keychain_.remove(serviceName(".never"), account).has_value());
}

TEST_F(KeychainIntegrationTest, ServicesAndAccountsAreIsolated) {
    const QString first = serviceName(".a");
    const QString second = serviceName(".b");
    ASSERT_TRUE(keychain_.write(first, QStringLiteral("name"), "from a").has_value());
    ASSERT_TRUE(keychain_.write(second, QStringLiteral("name"), "from b").has_value());
    ASSERT_TRUE(keychain_.write(first, QStringLiteral("other"), "other of a").has_value());

    const auto a = keychain_.read(first, QStringLiteral("name"));
    const auto b = keychain_.read(second, QStringLiteral("name"));
    ASSERT_TRUE(a.has_value() && a->has_value());
    ASSERT_TRUE(b.has_value() && b->has_value());
    EXPECT_EQ(a->value(), QByteArray("from a"));
    EXPECT_EQ(b->value(), QByteArray("from b"));

    ASSERT_TRUE(keychain_.remove(first, QStringLiteral("name")).has_value());
    const auto stillB = keychain_.read(second, QStringLiteral("name"));
    ASSERT_TRUE(stillB.has_value() && stillB->has_value());
    EXPECT_EQ(stillB->value(), QByteArray("from b"));
    const auto other = keychain_.read(first, QStringLiteral("other"));
    ASSERT_TRUE(other.has_value() && other->has_value());
    EXPECT_EQ(other->value(), QByteArray("other of a"));
    const auto missing = keychain_.read(second, QStringLiteral("other"));
    ASSERT_TRUE(missing.has_value());
    EXPECT_FALSE(missing->has_value());
}

TEST_F(KeychainIntegrationTest, LockedKeyringFailsInsteadOfReportingNotFoundOrSuccess) {
    const QString service = serviceName();
    const QString account = QStringLiteral("account.state");
    ASSERT_TRUE(keychain_.write(service, account, "before lock").has_value());

    lockDefaultCollection();
    {
        // Unlocked again even when a check below stops the test early, so later tests find it open.
        struct Unlock {
            ~Unlock() { unlockDefaultCollection(); }
        } unlockAtEnd;
        ASSERT_EQ(itemCounts(service, account), std::make_pair(0, 1));
    const auto read = keychain_.read(service, account);
    EXPECT_FALSE(read.has_value()) << "a locked item must read as failed, not as found or missing";
    EXPECT_FALSE(keychain_.write(service, account, "while locked").has_value());
    EXPECT_FALSE(keychain_.remove(service, account).has_value()) << "the locked item is still there";
    // The service still knows which items exist behind the lock, so absence stays certain.
    const auto absent = keychain_.read(service, QStringLiteral("never.written"));
    ASSERT_TRUE(absent.has_value());
    EXPECT_FALSE(absent->has_value());
    }

    const auto after = keychain_.read(service, account);
    ASSERT_TRUE(after.has_value() && after->has_value());
    EXPECT_EQ(after->value(), QByteArray("before lock"));
    EXPECT_EQ(itemCounts(service, account), std::make_pair(1, 0));
}

TEST_F(KeychainIntegrationTest, UnansweringKeyringFailsWithinTheTimeOut) {
    const QString service = serviceName();
    ASSERT_TRUE(keychain_.write(service, QStringLiteral("name"), "value").has_value());

    SecretServiceKeychain impatient(1000);
    pauseDaemon(true);
    const auto read = impatient.read(service, QStringLiteral("name"));
    // Refused outright: it must not run later, once the keyring answers the abandoned read.
    const auto written = impatient.write(service, QStringLiteral("name"), "other");
    pauseDaemon(false);
    EXPECT_FALSE(read.has_value());
    EXPECT_FALSE(written.has_value());

    const auto again = keychain_.read(service, QStringLiteral("name"));
    ASSERT_TRUE(again.has_value() && again->has_value());
    EXPECT_EQ(again->value(), QByteArray("value"));
}

}  // namespace
}  // namespace wexora
