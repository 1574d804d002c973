#include "windows/SettingsNotificationsPane.h"

#include "design/StyledButton.h"
#include "shell/NotificationService.h"
#include "stores/ShieldStore.h"
#include "windows/SettingsPaneKit.h"
#include "windows/SettingsView.h"
#include "windows/SettingsWidgets.h"

#include <QtWidgets/QVBoxLayout>

namespace wexora {

QString SettingsNotificationsPane::permissionSubtitle(std::optional<bool> authorized)
{
    return authorized.value_or(false) ? QStringLiteral("已允许") : QStringLiteral("未允许");
}

SettingsNotificationsPane::SettingsNotificationsPane(ShieldStore& store, NotificationService& notifications,
                                                     QWidget* parent)
    : QWidget(parent), m_store(store), m_notifications(notifications)
{
    // The rows only: the window's section puts them on its card.
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);

    const QString newMessagesTitle = QStringLiteral("防护会话的新消息通知");
    m_newMessages = new SettingsSwitch(newMessagesTitle);
    rows->addWidget(
        settingsPaneRow(newMessagesTitle, QStringLiteral("只显示柔化后的内容，从不显示原文"), m_newMessages));
    const QString dailyReportTitle = QStringLiteral("每天下班时推送今日报告");
    m_dailyReport = new SettingsSwitch(dailyReportTitle);
    rows->addWidget(settingsPaneRow(dailyReportTitle, QStringLiteral("18:30"), m_dailyReport));
    m_openSettings = new StyledButton(QStringLiteral("去系统设置"), ButtonStyle::skinSecondary);
    m_permission = settingsPaneRow(QStringLiteral("系统通知权限"), permissionSubtitle(std::nullopt), m_openSettings);
    rows->addWidget(m_permission);

    connect(m_newMessages, &SettingsSwitch::switched, this, [this](bool on) {
        m_store.updateSettings([on](ShieldSettings& settings) { settings.notifyNewMessages = on; });
        refresh();
    });
    connect(m_dailyReport, &SettingsSwitch::switched, this, [this](bool on) {
        m_store.updateSettings([on](ShieldSettings& settings) { settings.dailyReport = on; });
        refresh();
    });
    connect(m_openSettings, &QAbstractButton::clicked, &m_notifications, &NotificationService::openSystemSettings);
    connect(&m_store, &ShieldStore::settingsChanged, this, &SettingsNotificationsPane::refresh);
    connect(&m_notifications, &NotificationService::authorizedChanged, this, &SettingsNotificationsPane::refresh);
    refresh();
}

void SettingsNotificationsPane::refresh()
{
    const ShieldSettings& settings = m_store.settings();
    m_newMessages->showValue(settings.notifyNewMessages);
    m_dailyReport->showValue(settings.dailyReport);
    m_permission->label()->subtitleText()->setText(permissionSubtitle(m_notifications.authorized()));
}

QWidget* buildNotificationsPane(SettingsView& view)
{
    return view.section(SettingsNotificationsPane::kTitle,
                        {new SettingsNotificationsPane(view.store(), view.notifications())});
}

} // namespace wexora
