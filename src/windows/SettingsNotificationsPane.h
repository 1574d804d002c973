#pragma once

#include <QtWidgets/QWidget>

#include <optional>

namespace wexora {

class SettingsView;
class NotificationService;
class SettingsRow;
class SettingsSwitch;
class ShieldStore;
class StyledButton;

// The card "通知": new-message notifications, the evening report and the system's notification permission.
class SettingsNotificationsPane final : public QWidget {
    Q_OBJECT

public:
    static inline const QString kTitle = QStringLiteral("通知");
    // An unread permission reads like a refused one.
    static QString permissionSubtitle(std::optional<bool> authorized);

    // `store` and `notifications` must outlive the pane.
    SettingsNotificationsPane(ShieldStore& store, NotificationService& notifications, QWidget* parent = nullptr);

    SettingsSwitch* newMessagesSwitch() const { return m_newMessages; }
    SettingsSwitch* dailyReportSwitch() const { return m_dailyReport; }
    SettingsRow* permissionRow() const { return m_permission; }
    StyledButton* systemSettingsButton() const { return m_openSettings; }

private:
    void refresh();

    ShieldStore& m_store;
    NotificationService& m_notifications;
    SettingsSwitch* m_newMessages = nullptr;
    SettingsSwitch* m_dailyReport = nullptr;
    SettingsRow* m_permission = nullptr;
    StyledButton* m_openSettings = nullptr;
};

// The block "通知" of the settings window.
QWidget* buildNotificationsPane(SettingsView& view);

} // namespace wexora
