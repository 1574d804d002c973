#include "stores/EventLogger.h"
#include "stores/InMemorySecretStore.h"
#include "stores/KeychainSecretStore.h"

#include "platform/AppPaths.h"
#include "platform/Clock.h"
#include "platform/MemoryKeychain.h"
#include "platform/SystemLog.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace wexora;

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
    EXPECT_EQ(store->get(kVault), absent()); // never set: found nothing, no failure

    ASSERT_TRUE(store->set(QStringLiteral("first"), kVault));
    ASSERT_TRUE(store->set(kVaultText, kVault));
    EXPECT_EQ(store->get(kVault), found(kVaultText));

    ASSERT_TRUE(store->set(QString(), QStringLiteral("empty")));
    EXPECT_EQ(store->get(QStringLiteral("empty")), found(QString())); // empty, not absent

    // A leading byte-order mark is part of the text, not a marker to strip.
    ASSERT_TRUE(store->set(QStringLiteral("\uFEFFbom"), QStringLiteral("bom")));
    EXPECT_EQ(store->get(QStringLiteral("bom")), found(QStringLiteral("\uFEFFbom")));

    ASSERT_TRUE(store->set(QStringLiteral("密钥😀"), QStringLiteral("llm.apiKey")));
    EXPECT_EQ(store->get(QStringLiteral("llm.apiKey")), found(QStringLiteral("密钥😀")));

    EXPECT_TRUE(store->remove(kVault));
    EXPECT_EQ(store->get(kVault), absent());
    EXPECT_TRUE(store->remove(QStringLiteral("never.set")));
    EXPECT_EQ(store->get(QStringLiteral("llm.apiKey")), found(QStringLiteral("密钥😀")));
}

INSTANTIATE_TEST_SUITE_P(Stores, SecretStoreContractTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             return param.param ? "Keychain" : "InMemory";
                         });

TEST(KeychainSecretStoreTest, SettingTwiceKeepsOneItem)
{
    MemoryKeychain keychain;
    KeychainSecretStore store(keychain, KeychainSecretStore::applicationService());
    ASSERT_TRUE(store.set(QStringLiteral("a"), kVault));
    ASSERT_TRUE(store.set(QStringLiteral("b"), kVault));
    EXPECT_EQ(keychain.itemCount(), 1);
    EXPECT_EQ(keychain.read(QStringLiteral("ai.torvix.Quendlewarrow"), kVault).value(), QByteArray("b"));
}

TEST(KeychainSecretStoreTest, ServicesAndInstancesAreSeparate)
{
    MemoryKeychain keychain;
    KeychainSecretStore mine(keychain, QStringLiteral("ai.torvix.Quendlewarrow"));
    KeychainSecretStore other(keychain, QStringLiteral("some.other.app"));
    ASSERT_TRUE(mine.set(QStringLiteral("mine"), kVault));
    EXPECT_EQ(other.get(kVault), absent());

    InMemorySecretStore a;
    InMemorySecretStore b;
    ASSERT_TRUE(a.set(QStringLiteral("a"), kVault));
    EXPECT_EQ(b.get(kVault), absent());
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
    ASSERT_TRUE(store.set(kVaultText, kVault));
    keychain.setFailure(MemoryKeychain::Failure::reads);
    const auto read = store.get(kVault);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error(), SecretStoreError::unavailable);

    keychain.setFailure(MemoryKeychain::Failure::none);
    EXPECT_EQ(store.get(kVault), found(kVaultText));
}

TEST_F(KeychainSecretStoreFailureTest, RefusedWritesAndDeletesAreReportedAndKeepTheEarlierValue)
{
    ASSERT_TRUE(store.set(kVaultText, kVault));
    keychain.setFailure(MemoryKeychain::Failure::writes);
    const auto written = store.set(QStringLiteral("new-secret-text"), kVault);
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error(), SecretStoreError::unavailable);
    const auto removed = store.remove(kVault);
    ASSERT_FALSE(removed.has_value());
    EXPECT_EQ(removed.error(), SecretStoreError::unavailable);

    EXPECT_EQ(store.get(kVault), found(kVaultText));
}

TEST_F(KeychainSecretStoreFailureTest, DataThatIsNotUtf8IsReportedUndecodable)
{
    ASSERT_TRUE(keychain.write(KeychainSecretStore::applicationService(), kVault, QByteArray("\xff\xfe\x80", 3)));
    const auto read = store.get(kVault);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error(), SecretStoreError::undecodable);
}

TEST_F(KeychainSecretStoreFailureTest, FailuresAreLoggedWithoutTheSecret)
{
    ASSERT_TRUE(store.set(kVaultText, kVault));
    keychain.setFailure(MemoryKeychain::Failure::all);
    (void)store.get(kVault);
    (void)store.set(QStringLiteral("new-secret-text"), kVault);
    (void)store.remove(kVault);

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
