#include "../SettingsHarness.h"

#include "design/AgencySegmented.h"
#include "design/AgencyThemed.h"
#include "design/SkinSegmented.h"
#include "design/StyledButton.h"
#include "windows/SettingsNativePane.h"
#include "windows/SettingsWidgets.h"

#include <QtCore/QDir>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include <gtest/gtest.h>

namespace wexora {
namespace {

// The row label whose title this is, in the shown category.
SettingsRowLabel* settingsViewRow(SettingsView& view, const QString& title)
{
    for (SettingsRowLabel* label : view.detail()->findChildren<SettingsRowLabel*>()) {
        if (label->title() == title)
            return label;
    }
    return nullptr;
}

QAbstractButton* settingsViewAlertButton(QMessageBox* alert, const QString& text)
{
    for (QAbstractButton* button : alert->buttons()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// Renders the view as it is shown into the render folder; answers the file.
QString settingsViewRender(SettingsView& view, const QString& name)
{
    view.show();
    SettingsHarness::settle();
    QDir().mkpath(QStringLiteral(WEXORA_WINDOWS_RENDER_DIR));
    const QString path = QStringLiteral(WEXORA_WINDOWS_RENDER_DIR "/") + name + QStringLiteral(".png");
    view.grab().toImage().save(path);
    return path;
}

TEST(SettingsViewTest, ANewViewShowsTheDefenseCardsSelectedInTheSidebar)
{
    SettingsHarness harness;
    SettingsView& view = harness.open();
    EXPECT_EQ(view.category(), SettingsCategory::defense);
    EXPECT_TRUE(view.sidebarButton(SettingsCategory::defense)->isChecked());
    EXPECT_FALSE(view.sidebarButton(SettingsCategory::reply)->isChecked());
    const QStringList titles = view.blockTitles();
    ASSERT_GE(titles.size(), 2);
    EXPECT_EQ(titles.at(0), s8("护罩强度"));
    EXPECT_LT(titles.indexOf(s8("护罩强度")), titles.indexOf(s8("企业微信与钉钉")));

    QTest::mouseClick(view.sidebarButton(SettingsCategory::appearance), Qt::LeftButton);
    EXPECT_EQ(view.category(), SettingsCategory::appearance);
    EXPECT_EQ(view.blockTitles(), QStringList({s8("外观"), s8("外观 · Wexora形象")}));
    EXPECT_TRUE(view.sidebarButton(SettingsCategory::appearance)->isChecked());
    EXPECT_FALSE(view.sidebarButton(SettingsCategory::defense)->isChecked());
}

TEST(SettingsViewTest, OnlyCardsTitledOtherThanTheirCategoryHaveAHeaderLine)
{
    struct Case {
        SettingsCategory category;
        const char* title;
        bool header;
    };
    const Case cases[] = {
        {SettingsCategory::appearance, "外观", false},  {SettingsCategory::appearance, "外观 · Wexora形象", true},
        {SettingsCategory::defense, "护罩强度", true},  {SettingsCategory::defense, "企业微信与钉钉", true},
        {SettingsCategory::reply, "回复与回击", false},
    };
    SettingsHarness harness;
    SettingsView& view = harness.open();
    for (const Case& c : cases) {
        view.setCategory(c.category);
        ASSERT_TRUE(view.blockTitles().contains(s8(c.title))) << c.title;
        QWidget* header = view.blockHeader(s8(c.title));
        EXPECT_EQ(header != nullptr, c.header) << c.title;
        if (header) {
            EXPECT_EQ(static_cast<SettingsText*>(header)->text(), s8(c.title));
        }
    }
}

TEST(SettingsViewTest, AnotherCategoryStartsAtTheTop)
{
    SettingsHarness harness;
    SettingsView& view = harness.open();
    view.resize(860, 320);
    view.show();
    harness.settle();
    QScrollBar* bar = view.detail()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the defense cards must be taller than the window for this test";
    bar->setValue(bar->maximum());
    const QScrollArea* scrolled = view.detail();

    QTest::mouseClick(view.sidebarButton(SettingsCategory::reply), Qt::LeftButton);
    QTest::mouseClick(view.sidebarButton(SettingsCategory::defense), Qt::LeftButton);
    harness.settle();
    EXPECT_NE(view.detail(), scrolled);
    EXPECT_EQ(view.detail()->verticalScrollBar()->value(), 0);
}

TEST(SettingsViewTest, CancelInEitherDialogChangesNothingAndItOpensAgain)
{
    SettingsHarness harness;
    harness.m_account.setUserId(s8("user-1"));
    SettingsView& view = harness.open();
    harness.m_store.addChat(s8("项目群"), ProtectedChat::Kind::group, ChatSource::wecom);
    harness.m_store.updateSettings([](ShieldSettings& settings) { settings.showPoints = false; });
    const ShieldSettings before = harness.m_store.settings();
    view.show();

    for (int round = 0; round < 2; ++round) {
        view.askDeleteAccount();
        ASSERT_TRUE(view.confirmDelete());
        QMessageBox* alert = view.deleteAlert();
        EXPECT_EQ(alert->text(), s8("删除账号与全部数据？"));
        EXPECT_EQ(alert->informativeText(), s8("账号、设置、防护名单、统计、反馈和飞书登录都会被清除，不能恢复。"));
        settingsViewAlertButton(alert, s8("取消"))->click();
        EXPECT_FALSE(view.confirmDelete());

        view.askSignOutWebClient();
        ASSERT_TRUE(view.confirmSignOut());
        EXPECT_EQ(view.signOutAlert()->text(), s8("退出飞书并清除登录？"));
        settingsViewAlertButton(view.signOutAlert(), s8("取消"))->click();
        EXPECT_FALSE(view.confirmSignOut());
        harness.settle();
    }
    EXPECT_EQ(harness.m_account.deletions, 0);
    EXPECT_EQ(harness.m_account.userId(), s8("user-1"));
    EXPECT_FALSE(harness.m_page.calls.contains(s8("clearWebsiteData")));
    EXPECT_EQ(harness.m_store.settings(), before);
    EXPECT_EQ(harness.m_store.chats().size(), 1);
}

TEST(SettingsViewTest, TheDestructiveButtonsRunTheirActions)
{
    SettingsHarness harness;
    SettingsView& view = harness.open();
    view.show();

    view.askSignOutWebClient();
    settingsViewAlertButton(view.signOutAlert(), s8("退出"))->click();
    EXPECT_FALSE(view.confirmSignOut());
    ASSERT_TRUE(harness.m_page.calls.contains(s8("clearWebsiteData")));
    ASSERT_TRUE(harness.m_page.clearCompletion);
    harness.m_page.calls.clear();
    harness.m_page.clearCompletion();
    harness.settle();
    EXPECT_TRUE(harness.m_page.calls.contains(s8("reloadMessenger"))) << harness.m_page.calls.join(u',').toStdString();

    harness.m_store.updateSettings([](ShieldSettings& settings) { settings.showPoints = false; });
    view.askDeleteAccount();
    settingsViewAlertButton(view.deleteAlert(), s8("删除"))->click();
    EXPECT_FALSE(view.confirmDelete());
    harness.settle(50);
    EXPECT_EQ(harness.m_account.deletions, 1);
    EXPECT_TRUE(harness.m_store.settings().showPoints) << "the erase puts the settings back to their defaults";
}

TEST(SettingsViewTest, ASwitchChangedIsStoredBeforeTheWindowCloses)
{
    struct Case {
        SettingsCategory category;
        const char* label;
        bool ShieldSettings::*field;
    };
    const Case cases[] = {
        {SettingsCategory::defense, "显示语气标签", &ShieldSettings::showToneTags},
        {SettingsCategory::defense, "提取要点", &ShieldSettings::showPoints},
        {SettingsCategory::defense, "在企业微信、钉钉上加护罩", &ShieldSettings::nativeShield},
        {SettingsCategory::reply, "发送前冷静检查", &ShieldSettings::coolCheck},
        {SettingsCategory::appearance, "显示浮动桌宠", &ShieldSettings::wexoraFloatingPetEnabled},
    };
    for (const Case& c : cases) {
        SettingsHarness harness;
        SettingsView& view = harness.open();
        view.setCategory(c.category);
        view.show();
        auto* toggle = harness.control(s8(c.label));
        ASSERT_NE(toggle, nullptr) << c.label;
        EXPECT_TRUE(toggle->isChecked()) << c.label;
        QTest::mouseClick(toggle, Qt::LeftButton);
        view.close();
        harness.view.reset();
        EXPECT_FALSE(harness.storedSettings().*c.field) << c.label;
        EXPECT_FALSE(harness.m_store.settings().*c.field) << c.label;
    }
}

TEST(SettingsViewTest, ASwitchFollowsAChangeMadeElsewhere)
{
    SettingsHarness harness;
    harness.open();
    auto* toggle = harness.control(s8("显示语气标签"));
    ASSERT_NE(toggle, nullptr);
    harness.m_store.updateSettings([](ShieldSettings& settings) { settings.showToneTags = false; });
    EXPECT_FALSE(toggle->isChecked());
}

TEST(SettingsViewTest, TheShieldStrengthCardWritesItsChoices)
{
    SettingsHarness harness;
    SettingsView& view = harness.open();
    view.show();
    harness.m_store.addChat(s8("老板"), ProtectedChat::Kind::direct, ChatSource::wecom);

    auto* levels = view.detail()->findChild<SkinSegmented*>(QStringLiteral("levelPicker"));
    ASSERT_NE(levels, nullptr);
    EXPECT_EQ(levels->selection(), 1);
    QTest::mouseClick(levels, Qt::LeftButton, {}, levels->segmentRects().at(2).center().toPoint());
    EXPECT_EQ(harness.storedSettings().level, SoftenLevel::points);
    // Only the default: the chat protected before keeps its level, the next one starts with the new one.
    EXPECT_EQ(harness.m_store.protectedChat(s8("老板"), ChatSource::wecom)->level, SoftenLevel::mid);
    harness.m_store.addChat(s8("项目群"), ProtectedChat::Kind::group, ChatSource::wecom);
    EXPECT_EQ(harness.m_store.protectedChat(s8("项目群"), ChatSource::wecom)->level, SoftenLevel::points);
    QTest::mouseClick(levels, Qt::LeftButton, {}, levels->segmentRects().at(0).center().toPoint());
    EXPECT_EQ(harness.storedSettings().level, SoftenLevel::light);

    auto* fold = view.detail()->findChild<SettingsMenuPicker*>(QStringLiteral("autoFoldPicker"));
    ASSERT_NE(fold, nullptr);
    EXPECT_EQ(fold->currentTitle(), s8("5 分钟后"));
    QTest::mouseClick(fold, Qt::LeftButton);
    ASSERT_NE(fold->menu(), nullptr);
    const QList<QAction*> actions = fold->menu()->actions();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions.at(2)->text(), s8("15 分钟后"));
    actions.at(2)->trigger();
    fold->menu()->close();
    EXPECT_EQ(harness.storedSettings().autoFoldMinutes, 15);
    EXPECT_EQ(fold->currentTitle(), s8("15 分钟后"));

    // The count follows the store; "管理" opens the protected-chats window.
    SettingsRowLabel* chats = settingsViewRow(view, s8("防护会话"));
    ASSERT_NE(chats, nullptr);
    EXPECT_EQ(chats->subtitle(), s8("2"));
    harness.m_store.removeChat(s8("老板"), ChatSource::wecom);
    EXPECT_EQ(chats->subtitle(), s8("1"));
    auto* manage = harness.control<StyledButton>(s8("管理"));
    ASSERT_NE(manage, nullptr);
    QTest::mouseClick(manage, Qt::LeftButton);
    EXPECT_EQ(harness.chatsOpened, 1);
}

TEST(SettingsViewTest, TheReplyCardShowsTheStyleAndWritesTheUndoTime)
{
    SettingsHarness harness;
    SettingsView& view = harness.open();
    view.setCategory(SettingsCategory::reply);
    auto* style = view.detail()->findChild<SettingsText*>(QStringLiteral("counterStyleLabel"));
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->text(), s8("直击拷问"));
    harness.m_store.updateSettings([](ShieldSettings& settings) { settings.lastCounterStyle = CounterStyle::antiPUA; });
    EXPECT_EQ(style->text(), s8("反PUA"));

    EXPECT_EQ(settingsViewRow(view, s8("发送前冷静检查"))->subtitle(),
              s8("适用于飞书聊天，以及企业微信和钉钉的防护会话。本机词库识别到明显重话时会先拦下。"));

    auto* undo = view.detail()->findChild<SettingsMenuPicker*>(QStringLiteral("undoPicker"));
    ASSERT_NE(undo, nullptr);
    EXPECT_EQ(undo->currentTitle(), s8("5 秒"));
    undo->choose(2);
    EXPECT_EQ(harness.storedSettings().undoSeconds, 10);
}

// A relay that is never reached: the tests only need the engine to be the model-backed one.
class SettingsViewIdleRelay final : public LLMBackend {
public:
    QCoro::Task<LLMResult> complete(LLMRequestKind, QString, std::optional<FaithfulnessFailure>, int) override
    {
        co_return std::unexpected(RewriteServiceError::unavailable);
    }
};

TEST(SettingsViewTest, TheCoolCheckSubtitleFollowsTheModelServiceComingAndGoing)
{
    SettingsHarness harness;
    harness.m_account.relay = std::make_shared<SettingsViewIdleRelay>();
    harness.m_account.secret = s8("secret");
    harness.m_account.setUserId(s8("user-1"));
    SettingsView& view = harness.open();
    view.setCategory(SettingsCategory::reply);
    SettingsRowLabel* row = settingsViewRow(view, s8("发送前冷静检查"));
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->subtitle().contains(s8("本机词库")));

    harness.m_store.updateSettings([&](ShieldSettings& settings) {
        settings.llmEnabled = true;
        settings.llmConsentAt = harness.m_clock.now();
    });
    harness.settle();
    EXPECT_TRUE(row->subtitle().contains(s8("再用模型准备建议"))) << row->subtitle().toStdString();

    harness.m_store.updateSettings([](ShieldSettings& settings) { settings.llmEnabled = false; });
    harness.settle();
    EXPECT_TRUE(row->subtitle().contains(s8("本机词库")));
}

TEST(SettingsViewTest, TheAccessibilityRowAsksTheTrustCheckAndFollowsTheCoordinator)
{
    SettingsHarness harness;
    harness.m_accessibility->setTrusted(false);
    SettingsView& view = harness.open();
    view.show();
    auto* row = view.detail()->findChild<NativeAccessRow*>();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->status()->text(), s8("未授权：护罩看不见企业微信、钉钉的消息"));
    EXPECT_EQ(row->status()->tone(), SettingsTone::danger);
    EXPECT_TRUE(row->authorizeButton()->isVisible());
    EXPECT_TRUE(row->settingsButton()->isVisible());

    // Still not trusted: nothing changes; "打开系统设置" has no page to open on this desktop.
    QTest::mouseClick(row->authorizeButton(), Qt::LeftButton);
    QTest::mouseClick(row->settingsButton(), Qt::LeftButton);
    EXPECT_FALSE(harness.m_native->trusted());
    EXPECT_TRUE(row->authorizeButton()->isVisible());

    harness.m_accessibility->setTrusted(true);
    QTest::mouseClick(row->authorizeButton(), Qt::LeftButton);
    EXPECT_TRUE(harness.m_native->trusted());
    EXPECT_EQ(row->status()->text(), s8("已授权"));
    EXPECT_EQ(row->status()->tone(), SettingsTone::success);
    EXPECT_FALSE(row->authorizeButton()->isVisible());
    EXPECT_FALSE(row->settingsButton()->isVisible());

    // The coordinator's own refresh turns it back; the native switch leaves the row alone.
    harness.m_native->setTrusted(false);
    EXPECT_TRUE(row->authorizeButton()->isVisible());
    QTest::mouseClick(harness.control(s8("在企业微信、钉钉上加护罩")), Qt::LeftButton);
    EXPECT_FALSE(harness.m_store.settings().nativeShield);
    EXPECT_EQ(row->status()->text(), s8("未授权：护罩看不见企业微信、钉钉的消息"));
}

TEST(SettingsViewTest, WithoutACoordinatorTheAccessibilityRowIsLeftOut)
{
    SettingsHarness harness;
    SettingsView& view = harness.open({.native = false});
    EXPECT_EQ(view.detail()->findChild<NativeAccessRow*>(), nullptr);
    auto* toggle = harness.control(s8("在企业微信、钉钉上加护罩"));
    ASSERT_NE(toggle, nullptr);
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_FALSE(harness.storedSettings().nativeShield);
}

TEST(SettingsViewTest, WithoutTheWorkspaceStoreTheAppearanceIsItsOwnPreference)
{
    struct Case {
        const char* stored;
        int shown;
    };
    const Case cases[] = {{"dark", 2}, {"light", 1}, {"system", 0}, {"Dark", 0}, {"sepia", 0}, {"", 0}};
    for (const Case& c : cases) {
        SettingsHarness harness({{s8("agency.appearance"), s8(c.stored)}});
        SettingsView& view = harness.open({.agency = false});
        view.setCategory(SettingsCategory::appearance);
        auto* picker = view.detail()->findChild<AgencySegmented*>(QStringLiteral("appearancePicker"));
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(picker->selection(), c.shown) << c.stored;
    }

    SettingsHarness harness({{s8("agency.appearance"), 42}});
    SettingsView& view = harness.open({.agency = false});
    view.setCategory(SettingsCategory::appearance);
    view.show();
    auto* picker = view.detail()->findChild<AgencySegmented*>(QStringLiteral("appearancePicker"));
    EXPECT_EQ(picker->selection(), 0);
    QTest::mouseClick(picker, Qt::LeftButton, {}, picker->segmentRects().at(2).center().toPoint());
    EXPECT_EQ(harness.m_preferences.value(s8("agency.appearance")).toString(), s8("dark"));
    EXPECT_EQ(picker->selection(), 2);
    EXPECT_EQ(view.themed()->appearance(), AgencyAppearance::dark);
}

TEST(SettingsViewTest, WithTheWorkspaceStoreTheStoreTakesTheChoice)
{
    SettingsHarness harness;
    SettingsView& view = harness.open();
    view.setCategory(SettingsCategory::appearance);
    view.show();
    auto* picker = view.detail()->findChild<AgencySegmented*>(QStringLiteral("appearancePicker"));
    ASSERT_NE(picker, nullptr);
    QTest::mouseClick(picker, Qt::LeftButton, {}, picker->segmentRects().at(1).center().toPoint());
    EXPECT_EQ(harness.m_agency->appearance(), AgencyAppearance::light);
    EXPECT_EQ(harness.m_preferences.value(s8("agency.appearance")).toString(), s8("light"));
    // A change made elsewhere (the workspace's own page) shows here too.
    harness.m_agency->setAppearance(AgencyAppearance::dark);
    EXPECT_EQ(picker->selection(), 2);
}

TEST(SettingsViewTest, ThePetSwitchGoesThroughTheRootsActions)
{
    SettingsHarness harness;
    SettingsView& view = harness.open({.petActions = true});
    view.setCategory(SettingsCategory::appearance);
    view.show();
    auto* toggle = harness.control(s8("显示浮动桌宠"));
    ASSERT_NE(toggle, nullptr);
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_FALSE(toggle->isChecked());
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_EQ(harness.petCalls, QStringList({s8("close"), s8("enable")}));
    EXPECT_TRUE(harness.storedSettings().wexoraFloatingPetEnabled);
}

TEST(SettingsViewTest, DamagedStoredSettingsOpenAndAreNotRewrittenByLooking)
{
    const QByteArray damaged =
        R"({"autoFoldMinutes":7,"level":"hard","undoSeconds":"ten","lastCounterStyle":3,"showToneTags":"yes",)"
        R"("nativeShield":null,"coolCheck":false})";
    SettingsHarness harness({{ShieldStore::settingsKey(), damaged}, {s8("agency.appearance"), QVariantList{1, 2}}});
    SettingsView& view = harness.open({.agency = false});
    view.show();
    for (const SettingsCategory category : kSettingsCategories) {
        view.setCategory(category);
        harness.settle();
    }
    view.setCategory(SettingsCategory::defense);
    auto* fold = view.detail()->findChild<SettingsMenuPicker*>(QStringLiteral("autoFoldPicker"));
    ASSERT_NE(fold, nullptr);
    EXPECT_EQ(fold->currentTitle(), s8("7 分钟后"));
    EXPECT_EQ(view.detail()->findChild<SkinSegmented*>(QStringLiteral("levelPicker"))->selection(), 1);
    EXPECT_EQ(harness.m_preferences.value(ShieldStore::settingsKey()).toByteArray(), damaged);

    // The one value the user changes is written; the rest keep what the store read.
    view.setCategory(SettingsCategory::reply);
    EXPECT_FALSE(harness.control(s8("发送前冷静检查"))->isChecked());
    view.detail()->findChild<SettingsMenuPicker*>(QStringLiteral("undoPicker"))->choose(0);
    EXPECT_EQ(harness.storedSettings().undoSeconds, 3);
    EXPECT_EQ(harness.storedSettings().autoFoldMinutes, 7);
    EXPECT_FALSE(harness.storedSettings().coolCheck);
}

TEST(SettingsViewTest, RendersTheOwnPanesLightAndDark)
{
    for (const AgencyAppearance appearance : {AgencyAppearance::light, AgencyAppearance::dark}) {
        SettingsHarness harness;
        harness.m_accessibility->setTrusted(false);
        harness.m_store.addChat(s8("项目群"), ProtectedChat::Kind::group, ChatSource::wecom);
        SettingsView& view = harness.open();
        harness.m_agency->setAppearance(appearance);
        const QString scheme = appearance == AgencyAppearance::dark ? s8("dark") : s8("light");
        for (const SettingsCategory category :
             {SettingsCategory::defense, SettingsCategory::reply, SettingsCategory::appearance}) {
            view.setCategory(category);
            const QString name = s8("settings-") + QString::number(int(category)) + s8("-") + scheme;
            const QImage image(settingsViewRender(view, name));
            ASSERT_FALSE(image.isNull()) << name.toStdString();
            EXPECT_EQ(image.size(), QSize(860, 820));
            // The sidebar is drawn in the scheme: dark is dark, light is light.
            const QColor sidebar = image.pixelColor(8, 400);
            EXPECT_EQ(sidebar.lightness() < 100, appearance == AgencyAppearance::dark) << name.toStdString();
        }
    }
}

} // namespace
} // namespace wexora
