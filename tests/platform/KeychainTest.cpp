#include "doubles/MemoryKeychain.h"
#include "platform/SecretServiceKeychain.h"
#include "support/KeychainCalls.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace wexora {
namespace {

using Failure = MemoryKeychain::Failure;
using namespace keychainCalls;

std::optional<QByteArray> readOk(Keychain& keychain, const QString& service, const QString& account)
{
    const auto result = read(keychain, service, account);
    EXPECT_TRUE(result.has_value()) << "read failed";
    return result ? result->data : std::nullopt;
}

// The in-memory keychain answers before the call returns (unless its answers are held), on any thread;
// waitFor then has nothing to wait for and spins no loop.
template <typename T>
T answered(QCoro::Task<T> task)
{
    EXPECT_TRUE(task.isReady()) << "the in-memory keychain did not answer at once";
    return QCoro::waitFor(std::move(task));
}

TEST(KeychainTest, MemoryMissingItemIsNotFound)
{
    MemoryKeychain keychain;
    const auto result = read(keychain, "svc", "account.state");
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->data.has_value());
}

TEST(KeychainTest, MemoryBytesRoundTripExactly)
{
    const struct {
        const char* name;
        QByteArray data;
    } cases[] = {
        {"text", QStringLiteral("令牌 {\"a\":1}").toUtf8()},
        {"empty is found, not missing", QByteArray("")},
        {"nul inside and at the end", QByteArray("a\0b\0", 4)},
        {"not utf-8", QByteArray("\xff\xfe\xc3", 3)},
    };
    MemoryKeychain keychain;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(write(keychain, "svc", c.name, c.data).has_value());
        const auto read = readOk(keychain, "svc", c.name);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(*read, c.data);
    }
}

TEST(KeychainTest, MemoryWritingTwiceKeepsOnlyTheSecond)
{
    MemoryKeychain keychain;
    ASSERT_TRUE(write(keychain, "svc", "name", "first").has_value());
    ASSERT_TRUE(write(keychain, "svc", "name", "second").has_value());
    EXPECT_EQ(readOk(keychain, "svc", "name"), QByteArray("second"));
    EXPECT_EQ(keychain.itemCount(), 1);
}

TEST(KeychainTest, MemoryServicesAndAccountsAreSeparate)
{
    MemoryKeychain keychain;
    ASSERT_TRUE(write(keychain, "a", "name", "a/name").has_value());
    ASSERT_TRUE(write(keychain, "b", "name", "b/name").has_value());
    ASSERT_TRUE(write(keychain, "a", "other", "a/other").has_value());
    EXPECT_EQ(readOk(keychain, "a", "name"), QByteArray("a/name"));
    EXPECT_EQ(readOk(keychain, "b", "name"), QByteArray("b/name"));
    EXPECT_EQ(readOk(keychain, "a", "other"), QByteArray("a/other"));
    EXPECT_EQ(readOk(keychain, "b", "other"), std::nullopt);

    ASSERT_TRUE(remove(keychain, "a", "name").has_value());
    EXPECT_EQ(readOk(keychain, "a", "name"), std::nullopt);
    EXPECT_EQ(readOk(keychain, "b", "name"), QByteArray("b/name"));
    EXPECT_EQ(keychain.itemCount(), 2);
}

TEST(KeychainTest, MemoryRemovingAbsentItemSucceeds)
{
    MemoryKeychain keychain;
    EXPECT_TRUE(remove(keychain, "svc", "never").has_value());
    EXPECT_EQ(readOk(keychain, "svc", "never"), std::nullopt);
}

TEST(KeychainTest, MemoryFailureModesReportFailedAndKeepStoredItems)
{
    const struct {
        Failure failure;
        bool readsFail;
        bool writesFail;
    } cases[] = {
        {Failure::reads, true, false},
        {Failure::writes, false, true},
        {Failure::all, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.failure));
        MemoryKeychain keychain;
        ASSERT_TRUE(write(keychain, "svc", "kept", "old").has_value());
        keychain.setFailure(c.failure);

        const auto kept = read(keychain, "svc", "kept");
        const auto readMissing = read(keychain, "svc", "missing");
        EXPECT_EQ(kept.has_value(), !c.readsFail);
        EXPECT_EQ(readMissing.has_value(), !c.readsFail) << "a failing keyring must not answer not found";
        if (!c.readsFail) {
            EXPECT_EQ(kept->data, QByteArray("old"));
        }

        EXPECT_EQ(write(keychain, "svc", "kept", "new").has_value(), !c.writesFail);
        EXPECT_EQ(write(keychain, "svc", "added", "x").has_value(), !c.writesFail);
        EXPECT_EQ(remove(keychain, "svc", "kept").has_value(), !c.writesFail);

        keychain.setFailure(Failure::none);
        if (c.writesFail) {
            EXPECT_EQ(readOk(keychain, "svc", "kept"), QByteArray("old"));
            EXPECT_EQ(readOk(keychain, "svc", "added"), std::nullopt);
            EXPECT_EQ(keychain.itemCount(), 1);
        } else {
            EXPECT_EQ(readOk(keychain, "svc", "kept"), std::nullopt);
            EXPECT_EQ(readOk(keychain, "svc", "added"), QByteArray("x"));
        }
    }
}

TEST(KeychainTest, MemoryIsSafeAcrossThreads)
{
    MemoryKeychain keychain;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&keychain, t] {
            const QString account = QStringLiteral("t%1").arg(t);
            for (int i = 0; i < 2000; ++i) {
                const QByteArray value = QByteArray::number(i);
                (void)answered(keychain.write("svc", account, value));
                const auto read = answered(keychain.read("svc", account));
                if (!read || read->data != value) {
                    ADD_FAILURE() << "thread " << t << " lost its own write";
                    return;
                }
                if (i % 10 == 0) {
                    (void)answered(keychain.remove("svc", account));
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(keychain.itemCount(), 4);
}

// A slow keyring: calls made while answers are held wait, and are then answered one by one in call order,
// each seeing what the calls before it left.
TEST(KeychainTest, MemoryHeldAnswersComeInCallOrder)
{
    MemoryKeychain keychain;
    ASSERT_TRUE(write(keychain, "svc", "name", "old").has_value());
    keychain.holdAnswers();
    auto firstRead = keychain.read("svc", "name");
    auto firstWrite = keychain.write("svc", "name", "new");
    auto secondRead = keychain.read("svc", "name");
    auto removal = keychain.remove("svc", "name");
    auto lastRead = keychain.read("svc", "name");
    EXPECT_EQ(keychain.waitingCalls(), 5);
    EXPECT_FALSE(firstRead.isReady());
    EXPECT_FALSE(lastRead.isReady());

    keychain.releaseAnswers();
    const auto first = runTask(std::move(firstRead));
    const auto second = runTask(std::move(secondRead));
    const auto last = runTask(std::move(lastRead));
    ASSERT_TRUE(first && first->has_value());
    ASSERT_TRUE(second && second->has_value());
    ASSERT_TRUE(last && last->has_value());
    EXPECT_EQ((*first)->data, QByteArray("old"));
    EXPECT_EQ((*second)->data, QByteArray("new"));
    EXPECT_EQ((*last)->data, std::nullopt);
    EXPECT_TRUE(runTask(std::move(firstWrite)).value_or(std::unexpected(KeychainError::failed)).has_value());
    EXPECT_TRUE(runTask(std::move(removal)).value_or(std::unexpected(KeychainError::failed)).has_value());
    EXPECT_EQ(keychain.waitingCalls(), 0);
    // Answered at once again.
    EXPECT_TRUE(keychain.write("svc", "name", "x").isReady());
}

// Runs in a child process whose session bus address leads nowhere (see the test below); skipped otherwise.
TEST(KeychainUnreachableChild, AnswersFailed)
{
    if (qEnvironmentVariable("WEXORA_KEYCHAIN_UNREACHABLE_CHILD") != QStringLiteral("1")) {
        GTEST_SKIP() << "only runs as the child of SecretServiceUnreachableAnswersFailed";
    }
    SecretServiceKeychain keychain(3000);
    const auto state = read(keychain, "com.wexora.test", "account.state");
    EXPECT_FALSE(state.has_value()) << "an unreachable keyring must not read as found or not found";
    EXPECT_FALSE(write(keychain, "com.wexora.test", "account.state", "x").has_value());
    EXPECT_FALSE(remove(keychain, "com.wexora.test", "account.state").has_value());
}

// The session bus is chosen once per process, so the check runs in a fresh copy of this executable.
TEST(KeychainTest, SecretServiceUnreachableAnswersFailed)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dir.filePath("no-bus-here"));
    env.insert("WEXORA_KEYCHAIN_UNREACHABLE_CHILD", "1");
    // Keep QtKeychain from preferring a desktop-specific wallet.
    env.remove("XDG_CURRENT_DESKTOP");
    env.remove("KDE_SESSION_VERSION");
    env.remove("DESKTOP_SESSION");

    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=KeychainUnreachableChild.*", "--gtest_brief=0"});
    ASSERT_TRUE(child.waitForStarted(10000));
    // Three calls of at most three seconds each; anything near a minute is a hang.
    const bool finished = child.waitForFinished(60000);
    if (!finished) {
        child.kill();
        child.waitForFinished(5000);
    }
    const QByteArray output = child.readAll();
    ASSERT_TRUE(finished) << "the keychain hung:\n" << output.toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    EXPECT_FALSE(output.contains("SKIPPED")) << output.toStdString();
}

} // namespace
} // namespace wexora
