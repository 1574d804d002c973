#include "doubles/ManualClock.h"
#include "stores/EventLogger.h"
#include "stores/InMemorySecretStore.h"
#include "stores/KeychainSecretStore.h"

#include "SecretStoreCalls.h"
#include "doubles/MemoryKeychain.h"
#include "platform/AppPaths.h"
#include "platform/Clock.h"
#include "platform/SystemLog.h"
#include "support/KeychainCalls.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTimer>

using namespace wexora;
using namespace wexora::secretStoreCalls;

namespace {

using Read = std::expected<std::optional<QString>, SecretStoreError>;
Read absent()
{
    return Read(std::optional<QString>());
}
Read found(const QString& text)
{
    return Read(std::optional<QString>(text));
}

const QString kVault = QStringLiteral("account.state");
const QString kVaultText = QStringLiteral(R"({"secrets":{"u1":"c2VjcmV0LXZhbHVlLWZvci11MQ=="}})");

// Both stores behave alike wherever nothing fails.
class SecretStoreContractTest : public ::testing::TestWithParam<bool> {
protected:
    SecretStoreContractTest()
    {
        if (GetParam()) {
            store = std::make_unique<KeychainSecretStore>(keychain, KeychainSecretStore::applicationService());
        } else {
            store = std::make_unique<InMemorySecretStore>();
        }
    }

    MemoryKeychain keychain;
    std::unique_ptr<SecretStore> store;
};

TEST_P(SecretStoreContractTest, GetSetRemove)
{
    EXPECT_EQ(get(*store, kVault), absent()); // never set: found nothing, no failure

    ASSERT_TRUE(set(*store, QStringLiteral("first"), kVault));
    ASSERT_TRUE(set(*store, kVaultText, kVault));
    EXPECT_EQ(get(*store, kVault), found(kVaultText));

    ASSERT_TRUE(set(*store, QString(), QStringLiteral("empty")));
    EXPECT_EQ(get(*store, QStringLiteral("empty")), found(QString())); // empty, not absent

    // A leading byte-order mark is part of the text, not a marker to strip.
    ASSERT_TRUE(set(*store, QStringLiteral("\uFEFFbom"), QStringLiteral("bom")));
    EXPECT_EQ(get(*store, QStringLiteral("bom")), found(QStringLiteral("\uFEFFbom")));

    ASSERT_TRUE(set(*store, QStringLiteral("密钥😀"), QStringLiteral("llm.apiKey")));
    EXPECT_EQ(get(*store, QStringLiteral("llm.apiKey")), found(QStringLiteral("密钥😀")));

    EXPECT_TRUE(remove(*store, kVault));
    EXPECT_EQ(get(*store, kVault), absent());
    EXPECT_TRUE(remove(*store, QStringLiteral("never.set")));
    EXPECT_EQ(get(*store, QStringLiteral("llm.apiKey")), found(QStringLiteral("密钥😀")));
}

INSTANTIATE_TEST_SUITE_P(Stores, SecretStoreContractTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             return param.param ? "Keychain" : "InMemory";
                         });

TEST(KeychainSecretStoreTest, SettingTwiceKeepsOneItem)
{
    MemoryKeychain keychain;
    KeychainSecretStore store(keychain, KeychainSecretStore::applicationService());
    ASSERT_TRUE(set(store, QStringLiteral("a"), kVault));
    ASSERT_TRUE(set(store, QStringLiteral("b"), kVault));
    EXPECT_EQ(keychain.itemCount(), 1);
    EXPECT_EQ(keychainCalls::read(keychain, QStringLiteral("ai.torvix.Quendlewarrow"), kVault).value().data,
              QByteArray("b"));
}

TEST(KeychainSecretStoreTest, ServicesAndInstancesAreSeparate)
{
    MemoryKeychain keychain;
    KeychainSecretStore mine(keychain, QStringLiteral("ai.torvix.Quendlewarrow"));
    KeychainSecretStore other(keychain, QStringLiteral("some.other.app"));
    ASSERT_TRUE(set(mine, QStringLiteral("mine"), kVault));
    EXPECT_EQ(get(other, kVault), absent());

    InMemorySecretStore a;
    InMemorySecretStore b;
    ASSERT_TRUE(set(a, QStringLiteral("a"), kVault));
    EXPECT_EQ(get(b, kVault), absent());
}

// No store call runs other code inside it: a timer due while a keychain read is in flight fires only once the
// call has returned to the event loop, and the store calls it makes wait for the read, in call order, each
// seeing what the calls before it left.
TEST(KeychainSecretStoreTest, ATimerFiringDuringAKeychainReadCannotReEnterTheStore)
{
    MemoryKeychain keychain;
    KeychainSecretStore store(keychain, KeychainSecretStore::applicationService());
    ASSERT_TRUE(set(store, QStringLiteral("old"), kVault));
    keychain.holdAnswers();

    bool fired = false;
    std::optional<QCoro::Task<SecretStore::Result>> overwrite;
    std::optional<QCoro::Task<SecretStore::ReadResult>> reread;
    QObject context;
    QTimer::singleShot(0, &context, [&] {
        fired = true;
        overwrite.emplace(store.set(QStringLiteral("new"), kVault));
        reread.emplace(store.get(kVault));
    });
    auto reading = store.get(kVault);
    EXPECT_FALSE(fired) << "the timer fired inside the store call";
    ASSERT_TRUE(waitUntil([&] { return fired; }));
    ASSERT_TRUE(overwrite && reread);
    EXPECT_FALSE(reading.isReady());
    EXPECT_FALSE(overwrite->isReady());
    EXPECT_EQ(keychain.waitingCalls(), 3); // queued behind the read, not run beside it

    keychain.releaseAnswers();
    EXPECT_EQ(runTask(std::move(reading)), found(QStringLiteral("old")));
    EXPECT_EQ(runTask(std::move(*overwrite)), SecretStore::Result());
    EXPECT_EQ(runTask(std::move(*reread)), found(QStringLiteral("new")));
    EXPECT_EQ(keychain.waitingCalls(), 0);
}

class KeychainSecretStoreFailureTest : public ::testing::Test {
protected:
    QString logText()
    {
        logger.flush();
        QFile file(logger.filePath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    QString systemLogText() const
    {
        QString all;
        for (const auto& entry : systemLog.entries()) {
            all += entry.message + QLatin1Char('\n');
        }
        return all;
    }

    TempDir dir;
    FixedAppPaths paths{dir.path()};
    CapturingSystemLog systemLog;
    ManualClock clock;
    EventLogger logger{paths, systemLog, clock};
    MemoryKeychain keychain;
    KeychainSecretStore store{keychain, KeychainSecretStore::applicationService(), &logger};
};

// A locked keyring is "could not read", never "no such secret": a caller that took it for absent would
// write a fresh vault over the real one.
TEST_F(KeychainSecretStoreFailureTest, ALockedKeyringIsAFailureNotAnAbsentSecret)
{
    ASSERT_TRUE(set(store, kVaultText, kVault));
    keychain.setFailure(MemoryKeychain::Failure::reads);
    const auto read = get(store, kVault);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error(), SecretStoreError::unavailable);

    keychain.setFailure(MemoryKeychain::Failure::none);
    EXPECT_EQ(get(store, kVault), found(kVaultText));
}

TEST_F(KeychainSecretStoreFailureTest, RefusedWritesAndDeletesAreReportedAndKeepTheEarlierValue)
{
    ASSERT_TRUE(set(store, kVaultText, kVault));
    keychain.setFailure(MemoryKeychain::Failure::writes);
    const auto written = set(store, QStringLiteral("new-secret-text"), kVault);
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error(), SecretStoreError::unavailable);
    const auto removed = remove(store, kVault);
    ASSERT_FALSE(removed.has_value());
    EXPECT_EQ(removed.error(), SecretStoreError::unavailable);

    EXPECT_EQ(get(store, kVault), found(kVaultText));
}

TEST_F(KeychainSecretStoreFailureTest, DataThatIsNotUtf8IsReportedUndecodable)
{
    ASSERT_TRUE(keychainCalls::write(keychain, KeychainSecretStore::applicationService(), kVault,
                                     QByteArray("\xff\xfe\x80", 3)));
    const auto read = get(store, kVault);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error(), SecretStoreError::undecodable);
}

TEST_F(KeychainSecretStoreFailureTest, FailuresAreLoggedWithoutTheSecret)
{
    ASSERT_TRUE(set(store, kVaultText, kVault));
    keychain.setFailure(MemoryKeychain::Failure::all);
    (void)get(store, kVault);
    (void)set(store, QStringLiteral("new-secret-text"), kVault);
    (void)remove(store, kVault);

    const QString text = logText();
    EXPECT_EQ(text.count(QStringLiteral("secretStoreFailed")), 3);
    EXPECT_TRUE(text.contains(QStringLiteral("account.state")));
    for (const QString& secret :
         {kVaultText, QStringLiteral("new-secret-text"), QStringLiteral("c2VjcmV0LXZhbHVlLWZvci11MQ==")}) {
        EXPECT_FALSE(text.contains(secret));
        EXPECT_FALSE(systemLogText().contains(secret));
    }
}

} // namespace
