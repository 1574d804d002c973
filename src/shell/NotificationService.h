#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace wexora {

class AppInfo;
class EventLog;
class UserNotifications;

// The application's one link to the desktop's notification centre: whether notifications are allowed, the
// request for permission, taps on notifications (with the chat title they carry) and the desktop's
// notification settings. It posts nothing itself; whoever posts uses centre(). Main thread only.
//
// Without a bundle identifier nothing touches the centre and `authorized` stays none.
class NotificationService final : public QObject {
    Q_OBJECT

public:
    // The key under which a notification carries the title of the chat it is about.
    static inline const QString kChatKey = QStringLiteral("chat");

    NotificationService(UserNotifications& centre, const AppInfo& info, EventLog* log = nullptr,
                        QObject* parent = nullptr);

    // None until the centre first answers.
    std::optional<bool> authorized() const { return m_authorized; }
    UserNotifications& centre() const { return m_centre; }

    // Called on a tap with the chat title the notification carries, or none.
    std::function<void(std::optional<QString> chat)> onOpen;

    void refreshAuthorization();
    void requestAuthorization(std::function<void(bool granted)> completion = {});
    void openSystemSettings();

signals:
    void authorizedChanged();

private:
    bool hasBundle() const;
    void becomeDelegate();
    void setAuthorized(bool value);
    void handleOpened(const QVariantMap& userInfo);

    UserNotifications& m_centre;
    const AppInfo& m_info;
    EventLog* m_log;
    std::optional<bool> m_authorized;
    bool m_delegate = false;
};

} // namespace wexora
