// The notification, privacy, general and model-service cards over a real store and session: every control
// writes at once, refused changes leave the switch as it was, and the cards are rendered light and dark.
#include "SettingsPaneHarness.h"

#include "../SettingsHarness.h"

#include "backend/LLMBackend.h"
#include "design/StyledButton.h"
#include "doubles/RecordedUpdater.h"
#include "engine/RewriteService.h"
#include "engine/ShieldEngine.h"
#include "engine/StoredJudgment.h"
#include "shell/UpdateService.h"
#include "stores/JudgmentStore.h"
#include "support/RunTask.h"
#include "windows/AutoUpdateToggle.h"
#include "windows/LLMSettingsSection.h"
#include "windows/SettingsGeneralPane.h"
#include "windows/SettingsNotificationsPane.h"
#include "windows/SettingsPaneKit.h"
#include "windows/SettingsPrivacyPane.h"
#include "windows/SettingsView.h"
#include "windows/SettingsWidgets.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include <gtest/gtest.h>

namespace wexora {
namespace {

QAbstractButton* settingsAlertButton(QMessageBox* alert, const QString& text)
{
    for (QAbstractButton* button : alert->buttons()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

QStringList settingsPaneTexts(const QWidget& pane)
{
    QStringList texts;
    for (const SettingsText* text : pane.findChildren<SettingsText*>()) {
        if (!text->isHidden())
            texts.append(text->text());
    }
    return texts;
}

// ---- model service ----

TEST(LLMSettingsSectionTest, SwitchingOnWhileSignedOutOnlyTurnsTheBlockerRed)
{
    SettingsPaneHarness h;
    LLMSettingsSection section(h.session(), h.m_store, h.m_clock);
    EXPECT_EQ(section.modelRow()->label()->subtitleText()->text(), LLMSettingsSection::kBlockerText);
    EXPECT_EQ(section.modelRow()->label()->subtitleText()->tone(), SettingsTone::muted);

    section.modelSwitch()->click();
    EXPECT_TRUE(section.nudged());
    EXPECT_FALSE(section.modelSwitch()->isChecked());
    EXPECT_FALSE(h.m_store.settings().llmEnabled);
    EXPECT_FALSE(section.consentAlert()) << "no alert while signed out";
    EXPECT_EQ(section.modelRow()->label()->subtitleText()->tone(), SettingsTone::danger);

    h.m_account.setUserId(QStringLiteral("u1"));
    EXPECT_EQ(section.modelRow()->label()->subtitleText()->text(), LLMSettingsSection::kLocalOnlyText);
    EXPECT_EQ(section.modelRow()->label()->subtitleText()->tone(), SettingsTone::muted);
}

TEST(LLMSettingsSectionTest, TheFirstSwitchOnAsksOnceAndLaterOnesGoStraightOn)
{
    SettingsPaneHarness h;
    h.m_account.setUserId(QStringLiteral("u1"));
    LLMSettingsSection section(h.session(), h.m_store, h.m_clock);

    section.modelSwitch()->click();
    QMessageBox* alert = section.consentAlert();
    ASSERT_TRUE(alert);
    EXPECT_TRUE(section.askConsent());
    EXPECT_EQ(alert->text(), LLMSettingsSection::consentMessage());
    EXPECT_FALSE(section.modelSwitch()->isChecked()) << "off until the user agrees";
    ASSERT_TRUE(settingsAlertButton(alert, QStringLiteral("取消")));
    settingsAlertButton(alert, QStringLiteral("取消"))->click();
    QApplication::processEvents();
    EXPECT_FALSE(section.askConsent());
    EXPECT_FALSE(h.m_store.settings().llmConsentAt.has_value());
    EXPECT_FALSE(h.m_store.settings().llmEnabled);

    section.modelSwitch()->click();
    alert = section.consentAlert();
    ASSERT_TRUE(alert) << "the alert can open again";
    settingsAlertButton(alert, QStringLiteral("同意并开启"))->click();
    QApplication::processEvents();
    EXPECT_EQ(h.m_store.settings().llmConsentAt, h.m_clock.now());
    EXPECT_TRUE(h.m_store.settings().llmEnabled);
    EXPECT_TRUE(h.m_store.llmActive());
    EXPECT_TRUE(section.modelSwitch()->isChecked());
    EXPECT_EQ(section.modelRow()->label()->subtitleText()->text(), LLMSettingsSection::sendingText());

    section.modelSwitch()->click();
    EXPECT_FALSE(h.m_store.settings().llmEnabled);
    EXPECT_TRUE(h.m_store.settings().llmConsentAt.has_value()) << "switching off keeps the consent";
    h.m_clock.advanceSeconds(60);
    section.modelSwitch()->click();
    EXPECT_FALSE(section.consentAlert());
    EXPECT_TRUE(h.m_store.settings().llmEnabled);
    EXPECT_EQ(h.m_store.settings().llmConsentAt, h.m_clock.now().addSecs(-60)) << "the first consent stays";
}

TEST(LLMSettingsSectionTest, OnWhileSignedOutStillShowsWhatIsSentAndSwitchesOff)
{
    SettingsPaneHarness h;
    h.m_store.updateSettings([](ShieldSettings& settings) { settings.llmEnabled = true; });
    LLMSettingsSection section(h.session(), h.m_store, h.m_clock);
    EXPECT_TRUE(section.modelSwitch()->isChecked());
    EXPECT_EQ(section.modelRow()->label()->subtitleText()->text(), LLMSettingsSection::sendingText());
    section.modelSwitch()->click();
    EXPECT_FALSE(h.m_store.settings().llmEnabled);
    EXPECT_FALSE(section.modelSwitch()->isChecked());
}

TEST(LLMSettingsSectionTest, TheCacheCountAndItsClearing)
{
    SettingsPaneHarness h;
    {
        LLMSettingsSection empty(h.session(), h.m_store, h.m_clock);
        EXPECT_TRUE(empty.judgmentRow()->label()->subtitleText()->text().startsWith(QStringLiteral("0 条结果")));
        EXPECT_FALSE(empty.clearButton()->isEnabled());
    }
    auto cache = h.m_store.makeJudgmentStore(QStringLiteral("u1"),
                                             QStringLiteral("q9mJ0b6m3Yx6wqvKqT2b1b1g8rXJk0t0e0tq5JzUq2k="));
    StoredJudgment judgment;
    judgment.thorny = true;
    judgment.light = QStringLiteral("麻烦尽快处理");
    for (int i = 0; i < 3; ++i)
        cache->store(judgment, QStringLiteral("消息 %1").arg(i));
    LLMSettingsSection section(h.session(), h.m_store, h.m_clock);
    EXPECT_TRUE(section.judgmentRow()->label()->subtitleText()->text().startsWith(QStringLiteral("3 条结果")));
    ASSERT_TRUE(section.clearButton()->isEnabled());
    section.clearButton()->click();
    EXPECT_EQ(cache->count(), 0);
    EXPECT_TRUE(section.judgmentRow()->label()->subtitleText()->text().startsWith(QStringLiteral("0 条结果")));
    EXPECT_FALSE(section.clearButton()->isEnabled());
}

// ---- notifications ----

TEST(SettingsNotificationsPaneTest, SwitchesWriteAtOnceAndThePermissionFollowsTheService)
{
    SettingsPaneHarness h;
    SettingsNotificationsPane pane(h.m_store, h.m_notifications);
    EXPECT_EQ(pane.permissionRow()->label()->subtitleText()->text(), QStringLiteral("未允许")) << "not read yet";
    EXPECT_TRUE(pane.newMessagesSwitch()->isChecked());
    EXPECT_TRUE(pane.dailyReportSwitch()->isChecked());

    pane.newMessagesSwitch()->click();
    pane.dailyReportSwitch()->click();
    EXPECT_FALSE(h.m_store.settings().notifyNewMessages);
    EXPECT_FALSE(h.m_store.settings().dailyReport);
    EXPECT_TRUE(h.m_preferences.value(ShieldStore::settingsKey()).isValid()) << "saved, no save step";

    h.m_recorded.setAllowed(true);
    h.m_notifications.refreshAuthorization();
    ASSERT_TRUE(waitUntil([&] { return h.m_notifications.authorized().has_value(); }));
    EXPECT_EQ(pane.permissionRow()->label()->subtitleText()->text(), QStringLiteral("已允许"));

    pane.systemSettingsButton()->click();
    EXPECT_EQ(h.m_recorded.settingsOpened(), 1);
}

// ---- privacy and the export ----

class SettingsPrivacyFixture : public ::testing::Test {
protected:
    SettingsPrivacyPane::Actions actions()
    {
        return {.confirmSignOut = [this] { ++m_signOuts; }, .confirmDelete = [this] { ++m_deletes; }};
    }

    // Picks the given path as the user would in the dialog; an empty path is a cancelled dialog.
    SettingsDataExport::ChooseLocation choosing()
    {
        return [this](QWidget*, std::function<void(const QString&)> chosen) {
            ++m_dialogs;
            if (!m_choice.isEmpty())
                chosen(m_choice);
        };
    }

    SettingsPaneHarness h;
    int m_signOuts = 0;
    int m_deletes = 0;
    int m_dialogs = 0;
    QString m_choice;
};

TEST_F(SettingsPrivacyFixture, TheDangerousRowsOnlyAskTheWindowForConfirmation)
{
    h.m_store.addChat(QStringLiteral("项目群"), ProtectedChat::Kind::group, ChatSource::wecom);
    SettingsDataExport exporter(h.m_store, h.m_clock, choosing());
    SettingsPrivacyPane pane(h.session(), h.m_store, exporter, actions());
    const ShieldSettings before = h.m_store.settings();
    pane.signOutButton()->click();
    pane.deleteButton()->click();
    EXPECT_EQ(m_signOuts, 1);
    EXPECT_EQ(m_deletes, 1);
    EXPECT_EQ(h.m_store.settings(), before);
    EXPECT_EQ(h.m_store.chats().size(), 1);
    EXPECT_TRUE(h.m_page.calls.isEmpty()) << "no website data touched";

    pane.maskNamesSwitch()->click();
    EXPECT_FALSE(h.m_store.settings().maskNames);
    EXPECT_EQ(pane.scopeRow()->label()->subtitleText()->text(), SettingsPrivacyPane::processingScope(false))
        << "the local rules judge without the model";
}

// A model relay that is never asked here: its presence alone makes the session judge with the model.
class SettingsSilentBackend final : public LLMBackend {
public:
    QCoro::Task<LLMResult> complete(LLMRequestKind, QString, std::optional<FaithfulnessFailure>, int) override
    {
        co_return std::unexpected(RewriteServiceError::unavailable);
    }
};

TEST_F(SettingsPrivacyFixture, TheProcessingScopeFollowsTheEngineTheSessionRuns)
{
    SettingsDataExport exporter(h.m_store, h.m_clock, choosing());
    SettingsPrivacyPane pane(h.session(), h.m_store, exporter, actions());
    EXPECT_EQ(pane.scopeRow()->label()->subtitleText()->text(), SettingsPrivacyPane::processingScope(false));

    h.m_account.relay = std::make_shared<SettingsSilentBackend>();
    h.m_account.secret = QStringLiteral("c2VjcmV0c2VjcmV0c2VjcmV0c2VjcmV0c2VjcmV0MTI=");
    h.m_account.setUserId(QStringLiteral("u1"));
    h.m_store.updateSettings([this](ShieldSettings& settings) {
        settings.llmEnabled = true;
        settings.llmConsentAt = h.m_clock.now();
    });
    ASSERT_TRUE(waitUntil([&] { return h.session().engine().service()->judgesAllMessages(); }));
    EXPECT_TRUE(waitUntil([&] {
        return pane.scopeRow()->label()->subtitleText()->text() == SettingsPrivacyPane::processingScope(true);
    }));
}

TEST_F(SettingsPrivacyFixture, TheExportLineReplacesTheDescriptionAndOutlivesThePane)
{
    SettingsDataExport exporter(h.m_store, h.m_clock, choosing());
    auto pane = std::make_unique<SettingsPrivacyPane>(h.session(), h.m_store, exporter, actions());
    EXPECT_EQ(pane->exportRow()->label()->subtitleText()->text(), SettingsPrivacyPane::kExportDescription);

    pane->exportButton()->click(); // cancelled
    EXPECT_EQ(m_dialogs, 1);
    EXPECT_EQ(pane->exportRow()->label()->subtitleText()->text(), SettingsPrivacyPane::kExportDescription);

    // A target that cannot be written: the reason, and nothing crashes.
    const QString plain = h.m_dir.filePath(QStringLiteral("plain"));
    QFile file(plain);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    m_choice = plain + QStringLiteral("/Wexora数据导出.json");
    pane->exportButton()->click();
    EXPECT_TRUE(pane->exportRow()->label()->subtitleText()->text().startsWith(QStringLiteral("导出失败：")));

    m_choice = h.m_dir.filePath(QStringLiteral("Wexora数据导出.json"));
    pane->exportButton()->click();
    EXPECT_EQ(pane->exportRow()->label()->subtitleText()->text(), QStringLiteral("已导出到 Wexora数据导出.json"));
    EXPECT_TRUE(QFile::exists(m_choice));

    // The category is shown anew: the line is still there.
    pane = std::make_unique<SettingsPrivacyPane>(h.session(), h.m_store, exporter, actions());
    EXPECT_EQ(pane->exportRow()->label()->subtitleText()->text(), QStringLiteral("已导出到 Wexora数据导出.json"));
}

// ---- general ----

TEST(SettingsGeneralPaneTest, LaunchAtLoginIsSavedThenHandedToTheDesktop)
{
    SettingsPaneHarness h(/*loginItemAllowed=*/true);
    SettingsGeneralPane pane(h.session(), h.m_store, h.m_info, nullptr, [](const QUrl&) {});
    EXPECT_TRUE(pane.launchRow()->label()->subtitle().isEmpty()) << "no note for an installed build";
    ASSERT_TRUE(pane.launchAtLoginSwitch()->isChecked());

    pane.launchAtLoginSwitch()->click();
    EXPECT_FALSE(h.m_store.settings().launchAtLogin);
    pane.launchAtLoginSwitch()->click();
    EXPECT_TRUE(h.m_store.settings().launchAtLogin);
    EXPECT_EQ(h.m_loginItem->calls, (QStringList{QStringLiteral("unregister"), QStringLiteral("register")}));

    h.m_loginItem->failure = QStringLiteral("autostart folder is read-only");
    pane.launchAtLoginSwitch()->click();
    EXPECT_EQ(h.session().banner(), QStringLiteral("开机启动设置失败：autostart folder is read-only"));
    EXPECT_EQ(pane.launchAtLoginSwitch()->isChecked(), h.m_store.settings().launchAtLogin)
        << "the switch shows the store";
}

TEST(SettingsGeneralPaneTest, ABuildThatMayNotRegisterShowsItsNoteAndRegistersNothing)
{
    SettingsPaneHarness h(/*loginItemAllowed=*/false);
    SettingsGeneralPane pane(h.session(), h.m_store, h.m_info, nullptr, [](const QUrl&) {});
    EXPECT_EQ(pane.launchRow()->label()->subtitleText()->text(), SettingsGeneralPane::kLoginItemNote);
    pane.launchAtLoginSwitch()->click();
    EXPECT_FALSE(h.m_store.settings().launchAtLogin);
    pane.launchAtLoginSwitch()->click();
    EXPECT_TRUE(h.m_store.settings().launchAtLogin) << "the choice is only recorded, and kept";
    EXPECT_TRUE(pane.launchAtLoginSwitch()->isChecked());
    EXPECT_TRUE(h.m_loginItem->calls.isEmpty());
    EXPECT_FALSE(h.session().banner().has_value());
}

TEST(SettingsGeneralPaneTest, UpdateRowsExistOnlyWithAnUpdateService)
{
    struct Case {
        const char* name;
        bool withUpdates;
    };
    for (const Case& c : {Case{"without", false}, Case{"with", true}}) {
        SettingsPaneHarness h;
        RecordedUpdater updater(false);
        std::unique_ptr<UpdateService> updates = c.withUpdates ? std::make_unique<UpdateService>(updater) : nullptr;
        QList<QUrl> opened;
        SettingsGeneralPane pane(h.session(), h.m_store, h.m_info, updates.get(),
                                 [&](const QUrl& url) { opened.append(url); });
        EXPECT_EQ(pane.versionRow()->label()->subtitleText()->text(), QStringLiteral("0.1.0")) << c.name;
        EXPECT_EQ(settingsPaneTexts(pane).contains(QStringLiteral("自动更新")), c.withUpdates) << c.name;
        EXPECT_EQ(pane.checkForUpdatesButton() != nullptr, c.withUpdates) << c.name;
        EXPECT_EQ(pane.autoUpdateRow() != nullptr, c.withUpdates) << c.name;

        pane.helpButton()->click();
        ASSERT_EQ(opened.size(), 1) << c.name;
        EXPECT_EQ(opened[0], SettingsGeneralPane::helpCenterUrl());
        EXPECT_EQ(opened[0].scheme(), QStringLiteral("https"));
        if (!c.withUpdates)
            continue;
        pane.checkForUpdatesButton()->click();
        EXPECT_EQ(updater.checks(), 1);
        ASSERT_FALSE(pane.autoUpdateSwitch()->isChecked());
        pane.autoUpdateSwitch()->click();
        EXPECT_TRUE(updates->automaticUpdates());
        EXPECT_TRUE(pane.autoUpdateSwitch()->isChecked());
        ASSERT_FALSE(updater.settings().isEmpty());
        EXPECT_EQ(updater.settings().last(), std::pair(true, true)) << "checks and downloads together";
    }
}

// ---- in the window ----

TEST(SettingsWindowBlocksTest, TheDefenseCategoryEndsWithTheModelServiceAndPrivacyBlocks)
{
    SettingsHarness harness;
    SettingsView& view = harness.open();
    EXPECT_EQ(view.blockTitles(),
              QStringList({s8("护罩强度"), s8("企业微信与钉钉"), s8("模型过滤"), s8("隐私与数据")}));
    EXPECT_NE(view.blockHeader(s8("隐私与数据")), nullptr);
    view.setCategory(SettingsCategory::notifications);
    EXPECT_EQ(view.blockTitles(), QStringList{s8("通知")});
    EXPECT_EQ(view.blockHeader(s8("通知")), nullptr) << "the card's title is the category's";
    view.setCategory(SettingsCategory::general);
    EXPECT_EQ(view.blockTitles(), QStringList{s8("通用")});
    EXPECT_NE(view.blockHeader(s8("通用")), nullptr);
}

TEST(SettingsWindowBlocksTest, PrivacyRowsOpenTheWindowsDialogsAndCancelChangesNothing)
{
    SettingsHarness harness;
    harness.m_account.setUserId(s8("u1"));
    harness.m_store.addChat(s8("项目群"), ProtectedChat::Kind::group, ChatSource::wecom);
    SettingsView& view = harness.open();
    const ShieldSettings before = harness.m_store.settings();

    harness.control<SettingsDangerButton>(s8("删除"))->click();
    ASSERT_TRUE(view.confirmDelete());
    ASSERT_TRUE(view.deleteAlert());
    settingsAlertButton(view.deleteAlert(), s8("取消"))->click();
    SettingsHarness::settle();
    EXPECT_FALSE(view.confirmDelete());

    harness.control<SettingsDangerButton>(s8("退出并清除"))->click();
    ASSERT_TRUE(view.confirmSignOut());
    settingsAlertButton(view.signOutAlert(), s8("取消"))->click();
    SettingsHarness::settle();
    EXPECT_FALSE(view.confirmSignOut());

    EXPECT_EQ(harness.m_store.settings(), before);
    EXPECT_EQ(harness.m_store.chats().size(), 1);
    EXPECT_EQ(harness.m_account.deletions, 0);
    EXPECT_TRUE(harness.m_page.calls.isEmpty());
}

TEST(SettingsWindowBlocksTest, DeletingWhileSignedOutErasesShieldDataKeepsDraftsAndSaysSo)
{
    SettingsHarness harness;
    harness.m_account.deletionAnswer = AccountDeletion::notSignedIn;
    harness.m_store.addChat(s8("项目群"), ProtectedChat::Kind::group, ChatSource::wecom);
    SettingsView& view = harness.open();
    ASSERT_TRUE(harness.m_agency->saveDraft(s8("明天上午十点前给你答复"), MomentMode::reply));
    ASSERT_TRUE(harness.m_agency->saveIdea(s8("周报先写结论")));

    harness.control<SettingsDangerButton>(s8("删除"))->click();
    ASSERT_TRUE(view.deleteAlert());
    settingsAlertButton(view.deleteAlert(), s8("删除"))->click();
    ASSERT_TRUE(waitUntil([&] { return harness.m_session->banner().has_value(); }));
    EXPECT_EQ(harness.m_session->banner(), s8("已清除本机数据；当前未登录，服务端账号没有删除"));
    EXPECT_TRUE(harness.m_store.chats().isEmpty());
    // Erasing everything keeps the workspace's own records, as the dialog's text promises nothing about them.
    EXPECT_EQ(harness.m_agency->drafts().size(), 1);
    EXPECT_TRUE(harness.m_preferences.value(s8("agency.drafts.v1")).isValid());
    EXPECT_TRUE(harness.m_preferences.value(s8("agency.ideas.v1")).isValid());
}

TEST(SettingsWindowBlocksTest, TheExportLineIsTheViewsAndSurvivesACategorySwitch)
{
    SettingsHarness harness;
    SettingsView& view = harness.open();
    const QString target = harness.m_dir.filePath(s8("Wexora数据导出.json"));
    settingsDataExport(view).setChooseLocation(
        [&](QWidget*, std::function<void(const QString&)> chosen) { chosen(target); });
    harness.control<StyledButton>(s8("导出"))->click();
    EXPECT_EQ(view.exportMessage(), s8("已导出到 Wexora数据导出.json"));
    EXPECT_TRUE(QFile::exists(target));

    view.setCategory(SettingsCategory::general);
    view.setCategory(SettingsCategory::defense);
    QStringList texts;
    for (const SettingsText* text : view.detail()->findChildren<SettingsText*>())
        texts.append(text->text());
    EXPECT_TRUE(texts.contains(s8("已导出到 Wexora数据导出.json")));
    EXPECT_FALSE(texts.contains(SettingsPrivacyPane::kExportDescription));
}

TEST(SettingsWindowBlocksTest, TheGeneralBlockReadsTheGivenInformationListAndLeavesOutUpdatesWithoutAService)
{
    SettingsHarness harness;
    harness.make();
    const StaticAppInfo info({{AppInfo::kShortVersion, QStringLiteral("2.3.4")}});
    SettingsView view(*harness.m_session, harness.m_store, harness.m_notifications, nullptr, nullptr, {}, nullptr,
                      SettingsView::Extras{.info = std::cref(info)});
    view.setCategory(SettingsCategory::general);
    QStringList texts;
    for (const SettingsText* text : view.detail()->findChildren<SettingsText*>()) {
        if (!text->isHidden())
            texts.append(text->text());
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("2.3.4")));
    EXPECT_FALSE(texts.contains(QStringLiteral("自动更新")));
    QStringList buttons;
    for (const QAbstractButton* button : view.detail()->findChildren<QAbstractButton*>())
        buttons.append(button->text());
    EXPECT_FALSE(buttons.contains(QStringLiteral("检查更新")));
    EXPECT_TRUE(buttons.contains(QStringLiteral("打开帮助中心")));
}

// ---- what a person sees ----

TEST(SettingsWindowBlocksTest, RendersNotificationsGeneralAndDefenseLightAndDark)
{
    for (const AgencyAppearance appearance : {AgencyAppearance::light, AgencyAppearance::dark}) {
        SettingsHarness harness;
        harness.m_store.addChat(s8("项目群"), ProtectedChat::Kind::group, ChatSource::wecom);
        SettingsView& view = harness.open();
        harness.m_agency->setAppearance(appearance);
        const QString scheme = appearance == AgencyAppearance::dark ? s8("dark") : s8("light");
        struct Shot {
            SettingsCategory category;
            const char* name;
            int width;
            int height;
        };
        // The defense column also at the window's minimum width, where the long notes must wrap, not clip.
        for (const Shot& shot : {Shot{SettingsCategory::notifications, "notifications", 860, 820},
                                 Shot{SettingsCategory::general, "general", 860, 820},
                                 Shot{SettingsCategory::defense, "defense", 860, 1700},
                                 Shot{SettingsCategory::defense, "defense-narrow", 680, 2000}}) {
            view.resize(shot.width, shot.height);
            view.setCategory(shot.category);
            view.show();
            SettingsHarness::settle();
            const QImage image = view.grab().toImage();
            const QString name = s8("settings-") + s8(shot.name) + s8("-") + scheme;
            ASSERT_TRUE(image.save(settingsPaneRenderPath(name))) << name.toStdString();
            // The whole defense column fits: nothing to scroll, so the privacy card is in the picture.
            if (shot.category == SettingsCategory::defense) {
                EXPECT_EQ(view.detail()->verticalScrollBar()->maximum(), 0) << name.toStdString();
            }
            const QColor sidebar = image.pixelColor(8, 400);
            EXPECT_EQ(sidebar.lightness() < 100, appearance == AgencyAppearance::dark) << name.toStdString();
        }
        view.hide();
    }
}

} // namespace
} // namespace wexora
