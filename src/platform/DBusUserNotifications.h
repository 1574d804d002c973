#pragma once

#include "platform/UserNotifications.h"

#include <QDBusConnection>
#include <QHash>
#include <QList>

class QDBusPendingCallWatcher;

namespace wexora {

class SystemLog;

// Notifications through org.freedesktop.Notifications. Permission means the service answers: there is no
// other consent on this desktop. Every call is asynchronous with a deadline, so a service that is absent or
// stops answering costs a logged failure, never a blocked thread. Taps come back as the "default" action,
// and only signals sent by the current owner of the service name are heard.
class DBusUserNotifications final : public UserNotifications {
    Q_OBJECT

public:
    static inline const QString kService = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
    static inline const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
    // Posted notifications whose taps are still remembered; the oldest go first past this.
    static constexpr int kRememberedLimit = 256;

    DBusUserNotifications(QDBusConnection bus, QString appName, SystemLog* log = nullptr, int timeoutMs = 5000,
                          QObject* parent = nullptr);

    void queryAuthorization(std::function<void(bool allowed)> done) override;
    void requestAuthorization(std::function<void(bool granted, QString error)> done) override;
    void post(const NotificationRequest& request) override;
    bool openSystemSettings() override;

private slots:
    void onActionInvoked(uint id, const QString& actionKey);
    void onNotificationClosed(uint id, uint reason);

private:
    void askCapabilities(std::function<void(bool allowed, QString error)> done);
    void remember(uint id, const QVariantMap& userInfo);
    void warn(const QString& message) const;

    QDBusConnection m_bus;
    QString m_appName;
    SystemLog* m_log;
    int m_timeoutMs;
    void send(const NotificationRequest& request);

    bool m_capabilitiesKnown = false;
    bool m_bodyMarkup = false; // the service reads markup in bodies, so text must be escaped
    QHash<uint, QVariantMap> m_userInfo;
    QList<uint> m_order;
};

} // namespace wexora
