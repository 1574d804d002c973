#include "workspace/AgencyController.h"

#include "account/AccountFixture.h"
#include "doubles/MemoryPasteboard.h"
#include "moment/MomentSession.h"
#include "overlay/NativeShieldCoordinator.h"
#include "session/unit/ScriptedSession.h"
#include "workspace/AgencyQuickReplyController.h"
#include "workspace/AgencyStore.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>

namespace wexora {
namespace {

// The workspace controller over a real account service: the identity provider and the backend answer on
// the loopback server, the login window is scripted.
class AgencySignInTest : public AccountFixture {
protected:
    AgencySignInTest()
    {
        account = makeService();
        agency = std::make_unique<AgencyController>(
            *store, *account, *native, AgencyControllerLayers{.desktop = {.pasteboard = pasteboard}, .clock = &clock});
    }

    // Runs the event loop until the condition holds (a test failure after three seconds).
    bool waitUntil(const std::function<bool()>& condition)
    {
        QElapsedTimer timer;
        timer.start();
        while (!condition()) {
            if (timer.elapsed() > 3000)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }

    void setModelActive()
    {
        store->updateSettings([this](ShieldSettings& settings) {
            settings.llmEnabled = true;
            settings.llmConsentAt = clock.now();
        });
    }

    ScriptedHarness harness;
    std::unique_ptr<NativeShieldCoordinator> native =
        std::make_unique<NativeShieldCoordinator>(harness.make(), NativeShieldCoordinatorLayers{});
    std::shared_ptr<MemoryPasteboard> pasteboard = std::make_shared<MemoryPasteboard>();
    std::unique_ptr<AccountService> account;
    std::unique_ptr<AgencyController> agency;
};

TEST_F(AgencySignInTest, SignInWithTheModelOnClosesTheSheetAndRunsTheWaitingSubmit)
{
    setModelActive();
    agency->moment().setSource(QStringLiteral("明天能交吗？"));
    agency->moment().submit();
    ASSERT_TRUE(agency->moment().pendingSubmit());
    ASSERT_EQ(agency->sheet(), AgencySheet::login());

    agency->setLoginConsented(true);
    agency->signIn();
    EXPECT_TRUE(agency->loginBusy());
    EXPECT_TRUE(store->settings().consentAt.has_value());
    ASSERT_TRUE(waitUntil([this] { return !agency->loginBusy(); }));
    EXPECT_EQ(account->userId(), QStringLiteral("user-1"));
    EXPECT_FALSE(agency->sheet().has_value());
    EXPECT_EQ(agency->toast(), QStringLiteral("已登录Wexora"));
    EXPECT_FALSE(agency->moment().pendingSubmit());
    EXPECT_TRUE(agency->moment().service() != nullptr);
    EXPECT_TRUE(agency->quickReply().service != nullptr);
}

TEST_F(AgencySignInTest, SignInWithoutModelConsentAsksForItAndConsentIsRecordedOnce)
{
    agency->setSheet(AgencySheet::login());
    agency->setLoginConsented(true);
    agency->signIn();
    ASSERT_TRUE(waitUntil([this] { return agency->needsModelConsent(); }));
    EXPECT_EQ(agency->sheet(), AgencySheet::login());
    EXPECT_EQ(agency->moment().service(), nullptr);

    agency->acceptModelConsent();
    const auto consentAt = store->settings().llmConsentAt;
    EXPECT_TRUE(consentAt.has_value());
    EXPECT_FALSE(agency->sheet().has_value());
    EXPECT_NE(agency->moment().service(), nullptr);
    clock.advanceSeconds(60);
    agency->acceptModelConsent();
    EXPECT_EQ(store->settings().llmConsentAt, consentAt);
}

TEST_F(AgencySignInTest, SignInWithoutTheTermsAcceptedDoesNothing)
{
    agency->signIn();
    EXPECT_FALSE(agency->loginBusy());
    EXPECT_TRUE(authenticator->authenticated.isEmpty());
}

// A sign-in that finishes after the sheet was closed leaves no consent question without a sheet.
TEST_F(AgencySignInTest, ClosingTheSheetEndsTheSignInInFlight)
{
    authenticator->hold = true;
    agency->setSheet(AgencySheet::login());
    agency->setLoginConsented(true);
    agency->signIn();
    ASSERT_TRUE(waitUntil([this] { return !authenticator->authenticated.isEmpty(); }));
    const int focus = agency->moment().focusToken();

    agency->cancelSignIn();
    EXPECT_FALSE(agency->sheet().has_value());
    EXPECT_FALSE(agency->loginBusy());
    EXPECT_EQ(agency->moment().focusToken(), focus + 1);

    authenticator->release();
    ASSERT_TRUE(waitUntil([this] { return account->userId().has_value(); }));
    waitUntil([this] { return !account->isBusy(); });
    EXPECT_FALSE(agency->needsModelConsent());
    EXPECT_FALSE(agency->sheet().has_value());
    EXPECT_FALSE(agency->toast().has_value());
}

TEST_F(AgencySignInTest, SignOutIsConfirmedWithAToast)
{
    setModelActive();
    agency->setLoginConsented(true);
    agency->signIn();
    ASSERT_TRUE(waitUntil([this] { return account->userId().has_value() && !agency->loginBusy(); }));
    server.respond("POST", "/v1/auth/logout", ScriptedResponse::json(200, "{}"));
    agency->signOut();
    ASSERT_TRUE(waitUntil([this] { return agency->toast() == QStringLiteral("已退出登录"); }));
    EXPECT_FALSE(account->userId().has_value());
    EXPECT_EQ(agency->moment().service(), nullptr);
}

} // namespace
} // namespace wexora
