#include "windows/SettingsNotificationsPane.h"

#include "design/StyledButton.h"
#include "shell/NotificationService.h"
#include "stores/ShieldStore.h"
#include "windows/SettingsPaneKit.h"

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
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* card = new SettingsPaneCard(this);
    layout->addWidget(card);

    const QString newMessagesTitle = QStringLiteral("防护会话的新消息通知");
    m_newMessages = new SettingsPaneSwitch(newMessagesTitle);
    card->addRow(
        new SettingsPaneRow(newMessagesTitle, QStringLiteral("只显示柔化后的内容，从不显示原文"), m_newMessages));
    const QString dailyReportTitle = QStringLiteral("每天下班时推送今日报告");
    m_dailyReport = new SettingsPaneSwitch(dailyReportTitle);
    card->addRow(new SettingsPaneRow(dailyReportTitle, QStringLiteral("18:30"), m_dailyReport));
    m_openSettings = new StyledButton(QStringLiteral("去系统设置"), ButtonStyle::skinSecondary);
    m_permission =
        new SettingsPaneRow(QStringLiteral("系统通知权限"), permissionSubtitle(std::nullopt), m_openSettings);
    card->addRow(m_permission);

    connect(m_newMessages, &SettingsPaneSwitch::changeRequested, this, [this](bool on) {
        m_store.updateSettings([on](ShieldSettings& settings) { settings.notifyNewMessages = on; });
    });
    connect(m_dailyReport, &SettingsPaneSwitch::changeRequested, this,
            [this](bool on) { m_store.updateSettings([on](ShieldSettings& settings) { settings.dailyReport = on; }); });
    connect(m_openSettings, &QAbstractButton::clicked, &m_notifications, &NotificationService::openSystemSettings);
    connect(&m_store, &ShieldStore::settingsChanged, this, &SettingsNotificationsPane::refresh);
    connect(&m_notifications, &NotificationService::authorizedChanged, this, &SettingsNotificationsPane::refresh);
    refresh();
}

void SettingsNotificationsPane::refresh()
{
    const ShieldSettings& settings = m_store.settings();
    m_newMessages->setOn(settings.notifyNewMessages);
    m_dailyReport->setOn(settings.dailyReport);
    m_permission->subtitleText()->setText(permissionSubtitle(m_notifications.authorized()));
}

} // namespace wexora
