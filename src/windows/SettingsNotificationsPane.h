#pragma once

#include <QtWidgets/QWidget>

#include <optional>

namespace wexora {

class NotificationService;
class SettingsPaneRow;
class SettingsPaneSwitch;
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

    SettingsPaneSwitch* newMessagesSwitch() const { return m_newMessages; }
    SettingsPaneSwitch* dailyReportSwitch() const { return m_dailyReport; }
    SettingsPaneRow* permissionRow() const { return m_permission; }
    StyledButton* systemSettingsButton() const { return m_openSettings; }

private:
    void refresh();

    ShieldStore& m_store;
    NotificationService& m_notifications;
    SettingsPaneSwitch* m_newMessages = nullptr;
    SettingsPaneSwitch* m_dailyReport = nullptr;
    SettingsPaneRow* m_permission = nullptr;
    StyledButton* m_openSettings = nullptr;
};

} // namespace wexora
