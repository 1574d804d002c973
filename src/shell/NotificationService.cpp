#include "shell/NotificationService.h"

#include "base/EventLog.h"
#include "platform/AppInfo.h"
#include "platform/UserNotifications.h"

#include <QPointer>

namespace wexora {

NotificationService::NotificationService(UserNotifications& centre, const AppInfo& info, EventLog* log, QObject* parent)
    : QObject(parent), m_centre(centre), m_info(info), m_log(log)
{}

bool NotificationService::hasBundle() const
{
    return m_info.bundleIdentifier().has_value();
}

void NotificationService::becomeDelegate()
{
    if (m_delegate)
        return;
    m_delegate = true;
    connect(&m_centre, &UserNotifications::opened, this, &NotificationService::handleOpened);
}

void NotificationService::setAuthorized(bool value)
{
    const bool changed = m_authorized != value;
    m_authorized = value;
    if (changed)
        emit authorizedChanged();
}

void NotificationService::refreshAuthorization()
{
    if (!hasBundle())
        return;
    becomeDelegate();
    m_centre.queryAuthorization([self = QPointer(this)](bool allowed) {
        if (self)
            self->setAuthorized(allowed);
    });
}

void NotificationService::requestAuthorization(std::function<void(bool granted)> completion)
{
    if (!hasBundle())
        return;
    m_centre.requestAuthorization(
        [self = QPointer(this), completion = std::move(completion)](bool granted, const QString& error) {
            if (!self)
                return;
            self->setAuthorized(granted);
            if (self->m_log) {
                self->m_log->log(
                    QStringLiteral("shield"), QStringLiteral("notificationRequest"),
                    {.level = granted ? LogLevel::info : LogLevel::warn,
                     .platform = ChatSource::feishu,
                     .fields = {{QStringLiteral("granted"), granted ? QStringLiteral("true") : QStringLiteral("false")},
                                {QStringLiteral("error"), error}}});
            }
            if (completion)
                completion(granted);
        });
}

void NotificationService::openSystemSettings()
{
    m_centre.openSystemSettings();
}

void NotificationService::handleOpened(const QVariantMap& userInfo)
{
    const QVariant value = userInfo.value(kChatKey);
    std::optional<QString> chat;
    if (value.typeId() == QMetaType::QString)
        chat = value.toString();
    // Handled on a later turn of the event loop, as a tap is.
    QMetaObject::invokeMethod(
        this,
        [this, chat] {
            if (onOpen)
                onOpen(chat);
        },
        Qt::QueuedConnection);
}

} // namespace wexora
