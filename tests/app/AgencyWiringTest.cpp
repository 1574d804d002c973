#include "app/ProductController.h"

#include "SimulatedRootTest.h"

#include "app/AgencyWindow.h"
#include "app/MainWindow.h"
#include "app/MenuBarPopover.h"
#include "moment/MomentSession.h"
#include "overlay/NativeIMApp.h"
#include "overlay/NativeShieldController.h"
#include "overlay/NativeShieldCoordinator.h"
#include "platform/AXNames.h"
#include "stores/ShieldStore.h"
#include "support/RunTask.h"
#include "windows/SettingsNativePane.h"
#include "windows/SettingsWidgets.h"
#include "workspace/AgencyController.h"
#include "workspace/AgencyGuideCard.h"
#include "workspace/AgencyHotkey.h"
#include "workspace/AgencyQuickReplyController.h"
#include "workspace/AgencyQuickReplyView.h"
#include "workspace/AgencyStore.h"

#include <QAbstractButton>
#include <QApplication>

#include <gtest/gtest.h>

namespace wexora {
namespace {

void settle()
{
    for (int turn = 0; turn < 6; ++turn)
        QCoreApplication::processEvents();
}

// The workspace as the root builds and wires it, over simulated layers.
class AgencyWiringTest : public SimulatedRootTest {
protected:
    ProductLayers layers()
    {
        ProductLayers layers = SimulatedRootTest::layers();
        layers.statusIcon = [](bool) {
            QPixmap mark(18, 18);
            mark.fill(Qt::black);
            return QIcon(mark);
        };
        return layers;
    }
};

TEST_F(AgencyWiringTest, HotKeyOpensTheMomentPageWithItsEditorFocused)
{
    ProductController product(layers());
    product.start();
    product.setPage(AgencyPage::ideas);
    product.mainWindow()->hide();
    const int token = product.agency().moment().focusToken();

    ASSERT_TRUE(m_simulated.hotKeys->press(AgencyHotkey::combination()));
    settle();
    EXPECT_EQ(product.agency().page(), AgencyPage::moment);
    EXPECT_EQ(product.mainWindow()->page(), AgencyPage::moment);
    EXPECT_TRUE(product.mainWindow()->isVisible());
    EXPECT_EQ(product.agency().moment().focusToken(), token + 1);
}

TEST_F(AgencyWiringTest, RefusedHotKeyLeavesTheAppRunning)
{
    m_simulated.hotKeys->refuse(AgencyHotkey::combination(), 1);
    ProductController product(layers());
    product.start();
    EXPECT_TRUE(product.isStarted());
    EXPECT_FALSE(product.hotkey()->isRegistered());
    EXPECT_TRUE(product.mainWindow()->isVisible());
}

TEST_F(AgencyWiringTest, CollapsingTheGuideCompletesOnboardingAndUnblocksTheShield)
{
    ProductController product(layers());
    product.native().refresh();
    ASSERT_EQ(product.native().blockedReason(), QStringLiteral("完成引导后开启"));

    product.agency().collapseGuide();
    EXPECT_TRUE(product.agency().agency().guideHidden());
    EXPECT_TRUE(product.store().settings().onboardingDone);
    EXPECT_TRUE(m_simulated.preferences.value(AgencyStore::guideHiddenKey()).toBool());
    product.native().refresh();
    EXPECT_NE(product.native().blockedReason(), QStringLiteral("完成引导后开启"));
}

// A new user who takes the guide's steps (the sample, then the chat clients) has the shield without "收起"; until
// then the settings window's shield section says why it waits.
TEST_F(AgencyWiringTest, TakingTheGuidesConnectStepCompletesOnboardingAndTheSettingsSayWhyTheShieldWaits)
{
    ProductController product(layers());
    product.start();
    product.native().refresh();
    ASSERT_EQ(product.native().blockedReason(), QStringLiteral("完成引导后开启"));
    product.showSettingsWindow();
    auto* blocked = product.settingsWindow()->findChild<NativeBlockedRow*>();
    ASSERT_NE(blocked, nullptr);
    EXPECT_TRUE(blocked->isVisible());
    EXPECT_EQ(blocked->reason()->text(), QStringLiteral("完成引导后开启"));

    product.agency().moment().startSample();
    EXPECT_FALSE(product.store().settings().onboardingDone) << "the sample alone is not the first run's end";
    auto* guide = product.mainWindow()->findChild<AgencyGuideCard*>();
    ASSERT_NE(guide, nullptr);
    QAbstractButton* connect = nullptr;
    for (QAbstractButton* button : guide->findChildren<QAbstractButton*>()) {
        if (button->accessibleName() == QStringLiteral("连接聊天应用"))
            connect = button;
    }
    ASSERT_NE(connect, nullptr);
    connect->click();
    EXPECT_EQ(product.agency().sheet(), AgencySheet::connections());
    EXPECT_TRUE(product.store().settings().onboardingDone);
    EXPECT_FALSE(product.agency().agency().guideHidden()) << "the card stays until collapsed";
    product.native().refresh();
    EXPECT_NE(product.native().blockedReason(), QStringLiteral("完成引导后开启"));
    EXPECT_NE(blocked->reason()->text(), QStringLiteral("完成引导后开启"));
    EXPECT_EQ(blocked->isVisible(), product.native().blockedReason().has_value());
}

TEST_F(AgencyWiringTest, PopoverAndNewWindowsFollowTheStoredAppearance)
{
    m_simulated.preferences.setValue(AgencyStore::appearanceKey(), QStringLiteral("dark"));
    ProductController product(layers());
    EXPECT_EQ(product.currentAppearance(), AgencyAppearance::dark);
    product.agency().agency().setAppearance(AgencyAppearance::light);
    EXPECT_EQ(product.currentAppearance(), AgencyAppearance::light);
    EXPECT_EQ(m_simulated.preferences.value(AgencyStore::appearanceKey()).toString(), QStringLiteral("light"));
}

TEST_F(AgencyWiringTest, ANewerToastOutlivesTheExpiryOfTheOlderOne)
{
    ProductController product(layers());
    AgencyController& agency = product.agency();
    agency.showToast(QStringLiteral("一"));
    const int first = agency.toastToken();
    agency.showToast(QStringLiteral("二"));
    agency.expireToast(first);
    EXPECT_EQ(agency.toast(), QStringLiteral("二"));
    agency.expireToast(agency.toastToken());
    EXPECT_FALSE(agency.toast().has_value());
}

TEST_F(AgencyWiringTest, ReplyWithoutAUsableChatClientFallsBackToTheMomentPage)
{
    struct Case {
        const char* name;
        std::optional<qint64> pid;
        bool trusted;
        bool snapshotless;
        QString toast;
    };
    constexpr qint64 kWeCom = 4101;
    const Case cases[] = {
        {"no application", std::nullopt, true, false, QStringLiteral("先在会话里选中一条消息，或把消息粘贴到「此刻」")},
        {"untrusted WeCom", kWeCom, false, false, QStringLiteral("先在会话里选中一条消息，或把消息粘贴到「此刻」")},
        {"WeCom without a settled read", kWeCom, true, true,
         QStringLiteral("没读到选中的消息。先选中文字，或粘贴到「此刻」")},
    };
    m_simulated.workspace->addApplication(RunningApplication{kWeCom, bundleIdentifier(NativeIMApp::wecom)});
    for (const Case& c : cases) {
        ProductController product(layers());
        product.native().setTrusted(c.trusted);
        product.setPage(AgencyPage::help);
        product.agency().replyToSelectedMessage(c.pid);
        EXPECT_EQ(product.agency().toast(), c.toast) << c.name;
        EXPECT_EQ(product.agency().page(), AgencyPage::moment) << c.name;
        ASSERT_NE(product.mainWindow(), nullptr) << c.name;
    }
}

// The tray's "回复选中的消息" over the root's own wiring: the popover asks the desktop's workspace which
// application is in front, and the row hands that application to the quick reply.
TEST_F(AgencyWiringTest, TheTraysSelectionReplyReachesTheQuickReplyPanelForTheClientInFront)
{
    const auto pid = m_simulated.accessibility->loadApplicationFile(
        QStringLiteral(WEXORA_TEST_DATA_DIR "/accessibility/wecom-chat.json"));
    ASSERT_TRUE(pid.has_value()) << pid.error().toStdString();
    const AXElement composer = m_simulated.accessibility->element(QStringLiteral("wecom.composer"));
    m_simulated.accessibility->setFocusedElement(*pid, composer);
    m_simulated.accessibility->setAttribute(composer, ax::attr::selectedText, AXValue(QStringLiteral("明天能交吗？")));
    m_simulated.workspace->addApplication(RunningApplication{*pid, bundleIdentifier(NativeIMApp::wecom)});
    m_simulated.workspace->setFrontmost(*pid);

    ProductController product(layers());
    product.store().updateSettings([](ShieldSettings& s) {
        s.onboardingDone = true;
        s.nativeShield = true;
    });
    product.start();
    product.native().refresh();
    // The shield has read WeCom's chat, so the reply knows the conversation.
    NativeShieldController& wecom = product.native().controller(NativeIMApp::wecom);
    ASSERT_TRUE(wecom.isStarted());
    for (int read = 0; read < 2; ++read) {
        wecom.poll();
        ASSERT_TRUE(waitUntil([&] { return !wecom.isReading(); }));
        m_simulated.clock.advance(200);
    }
    ASSERT_TRUE(wecom.lastSnapshot().has_value());
    product.togglePopover();
    ASSERT_TRUE(product.popover().isVisible());
    EXPECT_EQ(product.menuSourceApp(), SourceApp(*pid));
    // Meanwhile the user's focus may have gone anywhere: the row acts on the application recorded at opening.
    m_simulated.workspace->setFrontmost(0);
    clickMenuBarRow(MenuBarRow::quickReply, product.menuBarActions(), product.menuSourceApp());
    settle();

    const AgencyQuickReplyController& quick = product.agency().quickReply();
    EXPECT_TRUE(quick.isOpen());
    EXPECT_EQ(quick.sourceLabel(), QStringLiteral("企业微信"));
    EXPECT_EQ(quick.original(), QStringLiteral("明天能交吗？"));
    EXPECT_TRUE(quick.canPutBack());
    ASSERT_NE(product.agency().quickPanel(), nullptr);
    EXPECT_TRUE(product.agency().quickPanel()->isVisible());
    EXPECT_FALSE(product.agency().toast().has_value()) << "no fallback toast";
}

TEST_F(AgencyWiringTest, SavedDraftResumesAtOnceOnlyOverABlankInput)
{
    ProductController product(layers());
    AgencyController& agency = product.agency();
    const SavedDraft draft{QUuid::createUuid(), QStringLiteral("旧稿"), MomentMode::rewrite, {}, std::nullopt};
    agency.moment().setSource(QStringLiteral("  \n"));
    agency.openSavedDraft(draft);
    EXPECT_EQ(agency.moment().source(), QStringLiteral("旧稿"));
    EXPECT_EQ(agency.moment().mode(), MomentMode::rewrite);
    EXPECT_FALSE(agency.draftResumeConfirm().has_value());

    agency.openSavedDraft(draft);
    EXPECT_EQ(agency.draftResumeConfirm(), draft);
}

} // namespace
} // namespace wexora
