#include "doubles/RecordedUserNotifications.h"

#include <QTimer>

namespace wexora {

void RecordedUserNotifications::queryAuthorization(std::function<void(bool allowed)> done)
{
    ++m_queries;
    QTimer::singleShot(0, this, [done = std::move(done), allowed = m_allowed] {
        if (done)
            done(allowed);
    });
}

void RecordedUserNotifications::requestAuthorization(std::function<void(bool granted, QString error)> done)
{
    ++m_requests;
    QTimer::singleShot(0, this, [done = std::move(done), allowed = m_allowed, error = m_requestError] {
        if (done)
            done(allowed, error);
    });
}

void RecordedUserNotifications::post(const NotificationRequest& request)
{
    m_posted.append(request);
}

bool RecordedUserNotifications::openSystemSettings()
{
    ++m_settingsOpened;
    return true;
}

} // namespace wexora
