#pragma once

#include "platform/UserNotifications.h"

#include <QList>

namespace wexora {

// Notification centre for tests: answers with the scripted permission on the next turn of the event loop
// and keeps every posted request.
class RecordedUserNotifications final : public UserNotifications {
    Q_OBJECT

public:
    using UserNotifications::UserNotifications;

    void queryAuthorization(std::function<void(bool allowed)> done) override;
    void requestAuthorization(std::function<void(bool granted, QString error)> done) override;
    void post(const NotificationRequest& request) override;
    bool openSystemSettings() override;

    void setAllowed(bool allowed) { m_allowed = allowed; }
    void setRequestError(const QString& error) { m_requestError = error; }
    // Acts as if the user opened the notification with this user information.
    void open(const QVariantMap& userInfo) { emit opened(userInfo); }

    const QList<NotificationRequest>& posted() const { return m_posted; }
    int queries() const { return m_queries; }
    int requests() const { return m_requests; }
    int settingsOpened() const { return m_settingsOpened; }

private:
    bool m_allowed = true;
    QString m_requestError;
    QList<NotificationRequest> m_posted;
    int m_queries = 0;
    int m_requests = 0;
    int m_settingsOpened = 0;
};

} // namespace wexora
