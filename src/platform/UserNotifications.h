#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>

namespace wexora {

// One local notification: shown at once, with a default action that reports a tap back with userInfo.
struct NotificationRequest {
    QString identifier;
    QString title;
    QString body;
    bool silent = false;  // no sound
    QVariantMap userInfo; // handed back unchanged when the user opens the notification
};

// The desktop's notification centre. Every answer arrives later on the thread that owns the object, never
// inside the call, so no operation blocks the caller.
class UserNotifications : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Whether notifications can be shown now.
    virtual void queryAuthorization(std::function<void(bool allowed)> done) = 0;
    // Asks for permission; `error` is empty unless the answer came from a failure ("<domain>:<code>").
    virtual void requestAuthorization(std::function<void(bool granted, QString error)> done) = 0;
    virtual void post(const NotificationRequest& request) = 0;
    // Opens the desktop's notification settings; false when the desktop offers none.
    virtual bool openSystemSettings() = 0;

signals:
    // The user opened a notification this object posted (its default action).
    void opened(const QVariantMap& userInfo);
};

} // namespace wexora
