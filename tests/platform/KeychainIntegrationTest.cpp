// The Secret Service keychain against a real gnome-keyring-daemon on the private session bus that
// dbus-run-session gives this process. The daemon runs in a throw-away home and is unlocked with a
// known password, so nothing here can reach the developer's own keyring.
#include "platform/SecretServiceKeychain.h"
#include "support/KeychainCalls.h"
#include "support/PrivateKeyring.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <signal.h>
#include <thread>

namespace wexora {
namespace {

using StringMap = QMap<QString, QString>;
using namespace keychainCalls;

class KeychainIntegrationTest : public ::testing::Test {
public:
    static void SetUpTestSuite()
    {
        m_fatalSetup = PrivateKeyring::start();
        if (m_fatalSetup.empty() && PrivateKeyring::defaultCollection().isEmpty()) {
            m_fatalSetup = "the keyring has no default collection";
        }
    }

    static void TearDownTestSuite() { PrivateKeyring::stop(); }

    void SetUp() override
    {
        if (!m_fatalSetup.empty()) {
            FAIL() << m_fatalSetup;
        }
    }

protected:
    // Items the service holds for (service, account), as (unlocked, locked) counts.
    static std::pair<int, int> itemCounts(const QString& service, const QString& account)
    {
        const QDBusMessage reply = PrivateKeyring::callService(
            QStringLiteral("SearchItems"),
            {QVariant::fromValue(StringMap{{QStringLiteral("user"), account}, {QStringLiteral("server"), service}})});
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        if (reply.arguments().size() != 2) {
            return {-1, -1};
        }
        return {static_cast<int>(qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(0)).size()),
                static_cast<int>(qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(1)).size())};
    }

    static void lockDefaultCollection() { ASSERT_EQ(PrivateKeyring::lock(), ""); }

    static void unlockDefaultCollection() { ASSERT_EQ(PrivateKeyring::unlock(), ""); }

    static void pauseDaemon(bool paused)
    {
        const qint64 pid = PrivateKeyring::daemonPid();
        ASSERT_GT(pid, 0); // a signal to pid 0 would reach this whole process group
        ASSERT_EQ(::kill(static_cast<pid_t>(pid), paused ? SIGSTOP : SIGCONT), 0);
        if (paused) {
            // kill() only queues the stop; on a busy machine the daemon may not have been scheduled to take it
            // yet. Polled without the event loop, which must not run here (a test arms a timer before this).
            const QDeadlineTimer deadline(std::chrono::seconds(30));
            while (!allThreadsStopped(pid) && !deadline.hasExpired()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            ASSERT_TRUE(allThreadsStopped(pid)) << "the keyring daemon did not stop";
        }
    }

    // Every thread of the process is in the stopped state ('T' in its stat line, after the command name).
    static bool allThreadsStopped(qint64 pid)
    {
        const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
        const QStringList threads = tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        if (threads.isEmpty()) {
            return false;
        }
        for (const QString& thread : threads) {
            QFile stat(tasks.filePath(thread + QStringLiteral("/stat")));
            if (!stat.open(QIODevice::ReadOnly)) {
                return false;
            }
            const QByteArray line = stat.readAll();
            const qsizetype nameEnd = line.lastIndexOf(')');
            if (nameEnd < 0 || nameEnd + 2 >= line.size() || line.at(nameEnd + 2) != 'T') {
                return false;
            }
        }
        return true;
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

    static inline std::string m_fatalSetup;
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
        ASSERT_TRUE(waitUntil([&] { return fired; }, std::chrono::seconds(30)));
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
