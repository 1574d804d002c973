// The account service's own rules: the vault, the session, the version gate, sign-out and deletion.
#include "AccountFixture.h"
#include "account/AccountError.h"
#include "support/CaseNames.h"

#include "account/AccountConstruction.h"
#include "account/DeviceIdentifier.h"
#include "backend/BackendClient.h"
#include "backend/RelayBackend.h"
#include "backend/RelayMomentService.h"
#include "platform/AppInfo.h"
#include "platform/Crypto.h"
#include "platform/HardwareId.h"
#include "support/RunTask.h"

#include <QtCore/QRegularExpression>

namespace wexora {
namespace {

const QString kSignedInVault = QStringLiteral(
    R"({"session":{"userId":"u1","accessToken":"a1","refreshToken":"r1"},"secrets":{"u1":"AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8="}})");

using AccountServiceTest = AccountFixture;

TEST_F(AccountServiceTest, WithoutConfigurationNothingIsReadAndNobodyIsSignedIn)
{
    storeVault(kSignedInVault);
    auto service = makeService(std::nullopt);
    EXPECT_FALSE(service->isConfigured());
    EXPECT_TRUE(secrets->reads.isEmpty());
    EXPECT_EQ(service->client(), nullptr);
    EXPECT_FALSE(service->userId());
    EXPECT_EQ(service->sessionState(), AccountService::SessionState::signedOut);
    EXPECT_EQ(runTask(service->deleteAccount()), AccountService::Deletion::notSignedIn);
    ASSERT_TRUE(runTask(service->signIn()));
    EXPECT_EQ(service->errorMessage(), AccountService::notConfiguredText());
    EXPECT_FALSE(service->isBusy());
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(AccountServiceTest, AConfigurationWithoutIssuerStillCountsAsConfigured)
{
    auto service = makeService(config(false));
    EXPECT_TRUE(service->isConfigured());
    EXPECT_NE(service->client(), nullptr);
    ASSERT_TRUE(runTask(service->signIn()));
    EXPECT_EQ(service->errorMessage(), AccountService::notConfiguredText());
    EXPECT_TRUE(authenticator->authenticated.isEmpty());
}

TEST_F(AccountServiceTest, AStoredSessionSignsInAtStart)
{
    storeVault(kSignedInVault);
    auto service = makeService();
    EXPECT_EQ(service->userId(), QStringLiteral("u1"));
    EXPECT_EQ(service->sessionState(), AccountService::SessionState::signedIn);
    ASSERT_TRUE(service->client()->tokens());
    EXPECT_EQ(service->client()->tokens()->accessToken, QStringLiteral("a1"));
    EXPECT_EQ(service->userSecret(), QStringLiteral("AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8="));
    EXPECT_NE(service->relayBackend(), nullptr);
    EXPECT_NE(service->momentService(), nullptr);
}

TEST_F(AccountServiceTest, ADamagedVaultIsKeptAsideOnceAndNeverOverwritten)
{
    const QString damaged = QStringLiteral(R"({"session":{"userId":"u1","accessToken":"a1","refreshToken":"r1"}})");
    storeVault(damaged); // no "secrets": discarded whole, session included
    auto service = makeService();
    EXPECT_FALSE(service->userId());
    EXPECT_EQ(service->sessionState(), AccountService::SessionState::signedOut);
    EXPECT_EQ(secrets->values.value(AccountService::vaultBackupName()), damaged);
    EXPECT_EQ(eventNames().count(QStringLiteral("vaultDamaged")), 1);

    service->applySession(SessionTokens{QStringLiteral("u2"), QStringLiteral("a"), QStringLiteral("r")});
    ASSERT_TRUE(storedVault());
    EXPECT_EQ(storedVault()->session->userId, QStringLiteral("u2"));

    // A second damaged value later leaves the first kept copy alone.
    storeVault(QStringLiteral("not json"));
    auto again = makeService();
    EXPECT_EQ(secrets->values.value(AccountService::vaultBackupName()), damaged);
}

TEST_F(AccountServiceTest, AVaultThatCannotBeKeptAsideIsNotReplaced)
{
    storeVault(QStringLiteral("{broken"));
    secrets->failWrites.insert(AccountService::vaultBackupName());
    auto service = makeService();
    EXPECT_EQ(service->sessionState(), AccountService::SessionState::unknown);
    service->applySession(SessionTokens{QStringLiteral("u2"), QStringLiteral("a"), QStringLiteral("r")});
    EXPECT_EQ(secrets->values.value(AccountService::vaultName()), QStringLiteral("{broken"));
    EXPECT_FALSE(secrets->writes.contains(AccountService::vaultName()));
}

TEST_F(AccountServiceTest, AnUnreadableKeyringLeavesTheStateUnknownUntilItCanBeRead)
{
    storeVault(kSignedInVault);
    secrets->failReads.insert(AccountService::vaultName());
    auto service = makeService();
    EXPECT_EQ(service->sessionState(), AccountService::SessionState::unknown);
    EXPECT_FALSE(service->userId());
    EXPECT_EQ(eventNames().count(QStringLiteral("vaultUnreadable")), 1);

    // A sign-in cannot store its session over what was not read: it fails before the window opens.
    ASSERT_TRUE(runTask(service->signIn()));
    EXPECT_TRUE(authenticator->authenticated.isEmpty());
    EXPECT_EQ(service->errorMessage(), AccountService::signInFailedText());
    EXPECT_EQ(lastEvent(QStringLiteral("loginFailed"))->fields.value(QStringLiteral("reason")),
              QStringLiteral("SecretStoreError"));
    EXPECT_FALSE(secrets->writes.contains(AccountService::vaultName()));

    // The keyring comes back: the stored session is read, nothing was lost.
    secrets->failReads.clear();
    ASSERT_TRUE(runTask(service->retryVault()));
    EXPECT_EQ(service->sessionState(), AccountService::SessionState::signedIn);
    EXPECT_EQ(service->userId(), QStringLiteral("u1"));
    ASSERT_TRUE(service->client()->tokens());
    EXPECT_EQ(service->client()->tokens()->userId, QStringLiteral("u1"));
}

TEST_F(AccountServiceTest, ASignOutWhileTheKeyringIsLockedIsAppliedOnceItCanBeRead)
{
    storeVault(kSignedInVault);
    secrets->failReads.insert(AccountService::vaultName());
    auto service = makeService();
    ASSERT_TRUE(runTask(service->signOut()));
    EXPECT_EQ(secrets->values.value(AccountService::vaultName()), kSignedInVault);

    secrets->failReads.clear();
    ASSERT_TRUE(runTask(service->retryVault()));
    EXPECT_TRUE(service->isVaultSaved());
    EXPECT_FALSE(service->userId());
    ASSERT_TRUE(storedVault());
    EXPECT_FALSE(storedVault()->session);
    EXPECT_EQ(storedVault()->secrets.value(QStringLiteral("u1")),
              QStringLiteral("AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8="));
}

TEST_F(AccountServiceTest, ASecretIsMadeOnceAndOnlyDeletionRemovesIt)
{
    auto service = makeService();
    const SessionTokens tokens{QStringLiteral("u1"), QStringLiteral("a"), QStringLiteral("r")};
    service->applySession(tokens);
    const auto secret = service->userSecret();
    ASSERT_TRUE(secret);
    EXPECT_EQ(secret->size(), 44);
    EXPECT_EQ(QByteArray::fromBase64(secret->toLatin1()).size(), 32);

    ASSERT_TRUE(runTask(service->signOut()));
    EXPECT_FALSE(service->userSecret());
    EXPECT_EQ(storedVault()->secrets.value(QStringLiteral("u1")), *secret);
    service->applySession(tokens);
    EXPECT_EQ(service->userSecret(), secret);

    service->client()->updateTokens(tokens);
    server.respond("DELETE", "/v1/account", ScriptedResponse::answer(204));
    EXPECT_EQ(runTask(service->deleteAccount()), AccountService::Deletion::deleted);
    EXPECT_FALSE(service->userId());
    EXPECT_FALSE(storedVault()->secrets.contains(QStringLiteral("u1")));
    EXPECT_FALSE(service->client()->tokens());

    service->applySession(tokens);
    EXPECT_NE(service->userSecret(), secret);
}

TEST_F(AccountServiceTest, DeletionSucceedsOnlyWithA204)
{
    struct Case {
        const char* name;
        ScriptedResponse response;
        AccountService::Deletion expected;
    };
    const QList<Case> cases{
        {"204", ScriptedResponse::answer(204), AccountService::Deletion::deleted},
        {"200", ScriptedResponse::answer(200), AccountService::Deletion::failed},
        {"500", ScriptedResponse::answer(500), AccountService::Deletion::failed},
        {"reset", ScriptedResponse::reset(), AccountService::Deletion::failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        secrets->values.clear();
        storeVault(kSignedInVault);
        server.respond("DELETE", "/v1/account", c.response);
        auto service = makeService();
        EXPECT_EQ(runTask(service->deleteAccount()), c.expected);
        const bool deleted = c.expected == AccountService::Deletion::deleted;
        EXPECT_EQ(service->userId().has_value(), !deleted);
        EXPECT_EQ(storedVault()->secrets.contains(QStringLiteral("u1")), !deleted);
        EXPECT_EQ(service->errorMessage(),
                  deleted ? std::nullopt : std::optional<QString>(AccountService::deletionFailedText()));
    }
    // Nobody signed in: nothing was deleted, and the caller is told so rather than "done".
    secrets->values.clear();
    server.clearRequests();
    auto service = makeService();
    EXPECT_EQ(runTask(service->deleteAccount()), AccountService::Deletion::notSignedIn);
    EXPECT_FALSE(service->errorMessage());
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(AccountServiceTest, SigningOutOfflineStillClearsTheSessionLocally)
{
    storeVault(kSignedInVault);
    server.respond("POST", "/v1/auth/logout", ScriptedResponse::reset());
    auto service = makeService();
    ASSERT_TRUE(runTask(service->signOut()));
    EXPECT_FALSE(service->userId());
    EXPECT_FALSE(service->client()->tokens());
    EXPECT_FALSE(storedVault()->session);
    ASSERT_FALSE(server.requestsTo("POST", "/v1/auth/logout").isEmpty());
    EXPECT_EQ(server.requestsTo("POST", "/v1/auth/logout").first().header("Authorization"), "Bearer a1");
}

TEST_F(AccountServiceTest, TheVaultFollowsTheClientsTokens)
{
    storeVault(kSignedInVault);
    server.enqueue("GET", "/v1/thing", ScriptedResponse::answer(401));
    server.enqueue("GET", "/v1/thing", ScriptedResponse::answer(200));
    server.respond("POST", "/v1/auth/refresh",
                   ScriptedResponse::json(200, R"({"access_token":"a2","refresh_token":"r2"})"));
    auto service = makeService();
    ASSERT_TRUE(runTask(
        service->client()->sendAuthorized("GET", QStringLiteral("v1/thing"), std::nullopt, std::chrono::seconds(2))));
    ASSERT_TRUE(
        waitUntil([&] { return storedVault() && storedVault()->session->accessToken == QStringLiteral("a2"); }));
    EXPECT_EQ(storedVault()->session->refreshToken, QStringLiteral("r2"));
    EXPECT_EQ(service->userId(), QStringLiteral("u1"));

    // A refused refresh ends the session: the service becomes signed out and keeps the secret.
    server.respond("GET", "/v1/thing", ScriptedResponse::answer(401));
    server.respond("POST", "/v1/auth/refresh", ScriptedResponse::answer(401));
    ASSERT_TRUE(runTask(
        service->client()->sendAuthorized("GET", QStringLiteral("v1/thing"), std::nullopt, std::chrono::seconds(2))));
    ASSERT_TRUE(waitUntil([&] { return !service->userId(); }));
    EXPECT_FALSE(storedVault()->session);
    EXPECT_TRUE(storedVault()->secrets.contains(QStringLiteral("u1")));
}

TEST_F(AccountServiceTest, AFailedSaveKeepsTheStateAndIsRetried)
{
    auto service = makeService();
    secrets->failWrites.insert(AccountService::vaultName());
    service->applySession(SessionTokens{QStringLiteral("u1"), QStringLiteral("a"), QStringLiteral("r")});
    EXPECT_EQ(service->userId(), QStringLiteral("u1"));
    EXPECT_FALSE(service->isVaultSaved());
    EXPECT_EQ(eventNames().count(QStringLiteral("vaultSaveFailed")), 1);
    secrets->failWrites.clear();
    ASSERT_TRUE(runTask(service->retryVault()));
    EXPECT_TRUE(service->isVaultSaved());
    EXPECT_EQ(storedVault()->session->userId, QStringLiteral("u1"));
}

TEST_F(AccountServiceTest, ASecretThatIsNotBase64GivesNoRelay)
{
    storeVault(QStringLiteral(
        R"({"session":{"userId":"u1","accessToken":"a1","refreshToken":"r1"},"secrets":{"u1":"not*base64"}})"));
    auto service = makeService();
    EXPECT_EQ(service->userSecret(), QStringLiteral("not*base64"));
    EXPECT_EQ(service->relayBackend(), nullptr);
    EXPECT_EQ(service->momentService(), nullptr);
}

TEST_F(AccountServiceTest, TheVersionGate)
{
    struct Case {
        const char* running;
        std::optional<QString> minimum;
        std::optional<QString> expected;
    };
    const QList<Case> cases{
        {"1.9", QStringLiteral("1.10"), QStringLiteral("1.10")},
        {"1.10", QStringLiteral("1.2"), std::nullopt},
        {"1.2", QStringLiteral("1.2.0"), std::nullopt},
        {"1.9.0", QStringLiteral("2.0-beta"), QStringLiteral("2.0-beta")},
        {"2.0", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.running);
        auto service = makeService(config(), QString::fromLatin1(c.running));
        service->applyRequiredVersion(c.minimum);
        EXPECT_EQ(service->requiredVersion(), c.expected);
        EXPECT_EQ(prefs.value(AccountService::requiredVersionKey()).isValid(), c.expected.has_value());
        prefs.removeValue(AccountService::requiredVersionKey());
    }
}

TEST_F(AccountServiceTest, TheVersionGateLogsOnlyChanges)
{
    auto service = makeService(config(), QStringLiteral("1.0"));
    service->applyRequiredVersion(std::nullopt);
    service->applyRequiredVersion(QStringLiteral("2.0"));
    service->applyRequiredVersion(QStringLiteral("2.0"));
    EXPECT_EQ(eventNames().count(QStringLiteral("upgradeRequirement")), 1);
    EXPECT_EQ(lastEvent(QStringLiteral("upgradeRequirement"))->fields.value(QStringLiteral("blocked")),
              QStringLiteral("true"));

    // The next launch restores the requirement and logs it again while it holds; an updated one clears it.
    auto next = makeService(config(), QStringLiteral("1.0"));
    EXPECT_EQ(next->requiredVersion(), QStringLiteral("2.0"));
    EXPECT_EQ(eventNames().count(QStringLiteral("upgradeRequirement")), 2);
    auto updated = makeService(config(), QStringLiteral("2.1.0"));
    EXPECT_FALSE(updated->requiredVersion());
    EXPECT_FALSE(prefs.value(AccountService::requiredVersionKey()).isValid());

    // Without a configuration the stored value is not even read.
    prefs.setValue(AccountService::requiredVersionKey(), QStringLiteral("9.0"));
    auto unconfigured = makeService(std::nullopt, QStringLiteral("1.0"));
    EXPECT_FALSE(unconfigured->requiredVersion());
}

TEST_F(AccountServiceTest, MetaRefreshAppliesOnlyAUsableAnswer)
{
    struct Case {
        const char* name;
        ScriptedResponse response;
        std::optional<QString> expected;
    };
    const QList<Case> cases{
        {"names a minimum", ScriptedResponse::json(200, R"({"min_app_version":"3.0"})"), QStringLiteral("3.0")},
        {"server error", ScriptedResponse::answer(500), QStringLiteral("2.0")},
        {"not JSON", ScriptedResponse::answer(200, "<html>"), QStringLiteral("2.0")},
        {"wrong type", ScriptedResponse::json(200, R"({"min_app_version":3})"), QStringLiteral("2.0")},
        {"no minimum", ScriptedResponse::json(200, R"({})"), std::nullopt},
        {"426", ScriptedResponse::json(426, R"({"min_version":"4.0"})"), QStringLiteral("4.0")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prefs.removeValue(AccountService::requiredVersionKey());
        auto service = makeService(config(), QStringLiteral("1.0"));
        service->applyRequiredVersion(QStringLiteral("2.0"));
        server.respond("GET", "/v1/meta", c.response);
        ASSERT_TRUE(runTask(service->refreshMeta()));
        EXPECT_TRUE(waitUntil([&] { return service->requiredVersion() == c.expected; }, std::chrono::seconds(2)));
        const auto request = server.requestsTo("GET", "/v1/meta").last();
        EXPECT_FALSE(request.hasHeader("Authorization"));
        EXPECT_EQ(request.header("X-Quendlewarrow-Version"), "1.0");
    }
}

TEST_F(AccountServiceTest, TheCompositionRootBuildsItFromTheInformationList)
{
    storeVault(kSignedInVault);
    prefs.setValue(AccountService::requiredVersionKey(), QStringLiteral("2.0.0"));
    const FixedHardwareId machine(QStringLiteral("3F2504E0-4F89-11D3-9A0C-0305E82C3301"));
    const StaticAppInfo info({{AppInfo::kApiBaseUrl, server.baseUrl().toString()},
                              {AppInfo::kAuthingIssuer, server.url(QStringLiteral("/idp")).toString()},
                              {AppInfo::kAuthingAppId, QStringLiteral("wexora-app")},
                              {AppInfo::kShortVersion, QStringLiteral("1.9.0")}});
    auto service = makeAccountService(*store, info, &network, authenticator, machine, prefs, log, clock);
    EXPECT_EQ(service->userId(), QStringLiteral("u1"));
    EXPECT_EQ(service->requiredVersion(), QStringLiteral("2.0.0"));
    EXPECT_EQ(service->deviceId(), deviceIdentifier(machine));
    EXPECT_EQ(service->deviceName(), deviceName());
    EXPECT_EQ(&service->authenticator(), authenticator.get());
    ASSERT_TRUE(service->config());
    EXPECT_TRUE(service->config()->isAuthingConfigured());

    // An information list without the backend's address: no vault read, no client, nobody signed in.
    secrets->reads.clear();
    auto unconfigured =
        makeAccountService(*store, StaticAppInfo({}), &network, authenticator, machine, prefs, log, clock);
    EXPECT_FALSE(unconfigured->userId());
    EXPECT_EQ(unconfigured->client(), nullptr);
    EXPECT_TRUE(secrets->reads.isEmpty());

    // The running version reaches the backend in its header.
    server.respond("GET", "/v1/meta", ScriptedResponse::json(200, "{}"));
    ASSERT_TRUE(runTask(service->refreshMeta()));
    EXPECT_EQ(server.requestsTo("GET", "/v1/meta").last().header("X-Quendlewarrow-Version"), "1.9.0");
    EXPECT_FALSE(service->requiredVersion());
}

TEST(DeviceIdentifierTest, IsAStableDigestOfTheMachineId)
{
    const FixedHardwareId machine(QStringLiteral("3F2504E0-4F89-11D3-9A0C-0305E82C3301"));
    const QString id = deviceIdentifier(machine);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(id).hasMatch());
    EXPECT_EQ(id, deviceIdentifier(machine));
    // The digest of the fixed prefix and the UUID, so a release never changes a machine's identity.
    EXPECT_EQ(id, QString::fromLatin1(
                      crypto::sha256("brackwaterpod-unitid-k7|3F2504E0-4F89-11D3-9A0C-0305E82C3301").toHex()));
    EXPECT_NE(id, deviceIdentifier(FixedHardwareId(QStringLiteral("3F2504E0-4F89-11D3-9A0C-0305E82C3302"))));

    const FixedHardwareId none(std::nullopt);
    EXPECT_NE(deviceIdentifier(none), deviceIdentifier(none));
    EXPECT_EQ(deviceIdentifier(none).size(), 64);
}

TEST(DeviceIdentifierTest, ReadsTheMachineIdFile)
{
    TempDir dir;
    QFile file(dir.filePath(QStringLiteral("machine-id")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("3f2504e04f8911d39a0c0305e82c3301\n");
    file.close();
    const MachineIdHardwareId machine(file.fileName());
    EXPECT_EQ(deviceIdentifier(machine),
              deviceIdentifier(FixedHardwareId(QStringLiteral("3F2504E0-4F89-11D3-9A0C-0305E82C3301"))));
    EXPECT_NE(deviceIdentifier(MachineIdHardwareId(dir.filePath(QStringLiteral("absent")))),
              deviceIdentifier(MachineIdHardwareId(dir.filePath(QStringLiteral("absent")))));
    EXPECT_FALSE(deviceName().isEmpty());
}

TEST(AccountNames, ErrorsAndDeletionAnswersUseTheirCaseNames)
{
    expectCaseNames(allCases<AccountError>(), {"notConfigured", "cancelled", "loginFailed", "invalidToken", "network"},
                    fromString<AccountError>);
    expectCaseNames(allCases<AccountService::Deletion>(), {"deleted", "notSignedIn", "failed"},
                    fromString<AccountService::Deletion>);
}

} // namespace
} // namespace wexora
