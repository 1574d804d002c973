// Deleting the account through the real account service and its adapter: nobody signed in is not a deleted
// account, and the user is told so.
#include "app/ProductController.h"

#include "SimulatedProductLayers.h"

#include "account/AccountService.h"
#include "app/AgencyWindow.h"
#include "design/AgencyNotice.h"
#include "platform/HardwareId.h"
#include "session/ShieldSession.h"
#include "stores/ShieldStore.h"
#include "support/RunTask.h"
#include "windows/SettingsPrivacyPane.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

namespace wexora {
namespace {

using namespace std::chrono_literals;

TEST(AccountDeletionRootTest, SignedOutDeletionErasesLocalDataAndSaysTheServerAccountRemains)
{
    SimulatedProductLayers simulated{{.automaticUpdates = false}};
    FixedHardwareId hardware{QStringLiteral("0B7E2A52-3C4D-4E5F-8A9B-0C1D2E3F4A5B")};
    ProductLayers layers = simulated.layers();
    layers.hardware = &hardware;
    ProductController product(std::move(layers));
    ASSERT_FALSE(product.account().userId().has_value());
    product.store().addChat(QStringLiteral("项目群"), ProtectedChat::Kind::group, ChatSource::wecom);
    ASSERT_EQ(product.store().chats().size(), 1);

    // The settings window is where "删除" was pressed: its data section shows what became of it.
    product.showSettingsWindow();
    auto* privacy = product.settingsWindow()->findChild<SettingsPrivacyPane*>();
    ASSERT_NE(privacy, nullptr);
    EXPECT_EQ(privacy->bannerNotice(), nullptr);

    ASSERT_TRUE(runTask(product.session().deleteAccount(), 20s));
    EXPECT_TRUE(product.store().chats().isEmpty()) << "local data erased";
    const QString said = QStringLiteral("已清除本机数据；当前未登录，服务端账号没有删除");
    EXPECT_EQ(product.session().banner(), said) << "not reported as a deleted account";
    ASSERT_TRUE(waitUntil([&] { return privacy->bannerNotice() != nullptr; }));
    EXPECT_TRUE(privacy->bannerNotice()->isVisible());
    EXPECT_EQ(privacy->bannerNotice()->accessibleName(), said);
    privacy->grab().save(QStringLiteral("settings-deletion-banner.png"));
    for (QWidget* window : QApplication::topLevelWidgets())
        window->hide();
}

} // namespace
} // namespace wexora
