#include "platform/DBusUserNotifications.h"

#include "platform/SystemLog.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QProcess>
#include <QStandardPaths>

namespace wexora {

namespace {

const QString kNotificationLogCategory = QStringLiteral("notifications");

QString errorText(const QDBusError& error)
{
    return error.name() + QLatin1Char(':') + QString::number(int(error.type()));
}

} // namespace

DBusUserNotifications::DBusUserNotifications(QDBusConnection bus, QString appName, SystemLog* log, int timeoutMs,
                                             QObject* parent)
    : UserNotifications(parent),
      m_bus(std::move(bus)),
      m_appName(std::move(appName)),
      m_log(log),
      m_timeoutMs(timeoutMs)
{
    if (!m_bus.isConnected()) {
        warn(QStringLiteral("no session bus"));
        return;
    }
    // Naming the service makes the bus deliver only what its owner sends.
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                  SLOT(onNotificationClosed(uint, uint)));
}

void DBusUserNotifications::askCapabilities(std::function<void(bool allowed, QString error)> done)
{
    if (!m_bus.isConnected()) {
        QMetaObject::invokeMethod(
            this, [done = std::move(done)] { done(false, QStringLiteral("org.freedesktop.DBus.Error.NoServer:0")); },
            Qt::QueuedConnection);
        return;
    }
    const auto message = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities"));
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message, m_timeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, done = std::move(done)](auto* call) {
        call->deleteLater();
        const QDBusPendingReply<QStringList> reply = *call;
        if (reply.isError()) {
            warn(QStringLiteral("capabilities failed: ") + reply.error().name());
            done(false, errorText(reply.error()));
            return;
        }
        m_capabilitiesKnown = true;
        m_bodyMarkup = reply.value().contains(QStringLiteral("body-markup"));
        done(true, QString());
    });
}

void DBusUserNotifications::queryAuthorization(std::function<void(bool allowed)> done)
{
    askCapabilities([done = std::move(done)](bool allowed, const QString&) {
        if (done)
            done(allowed);
    });
}

void DBusUserNotifications::requestAuthorization(std::function<void(bool granted, QString error)> done)
{
    askCapabilities([done = std::move(done)](bool allowed, const QString& error) {
        if (done)
            done(allowed, error);
    });
}

void DBusUserNotifications::post(const NotificationRequest& request)
{
    if (!m_bus.isConnected()) {
        warn(QStringLiteral("post skipped: no session bus"));
        return;
    }
    if (m_capabilitiesKnown) {
        send(request);
        return;
    }
    // Whether bodies are read as markup decides how text is sent, so the service is asked first.
    askCapabilities([this, request](bool allowed, const QString&) {
        if (allowed)
            send(request);
    });
}

void DBusUserNotifications::send(const NotificationRequest& request)
{
    QVariantMap hints;
    if (request.silent)
        hints.insert(QStringLiteral("suppress-sound"), true);
    const QString body = m_bodyMarkup ? request.body.toHtmlEscaped() : request.body;
    auto message = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    message << m_appName << uint(0) << QString() << request.title << body
            << QStringList{QStringLiteral("default"), QStringLiteral("打开")} << hints << int(-1);
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message, m_timeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, userInfo = request.userInfo](auto* call) {
        call->deleteLater();
        const QDBusPendingReply<uint> reply = *call;
        if (reply.isError()) {
            warn(QStringLiteral("notify failed: ") + reply.error().name());
            return;
        }
        remember(reply.value(), userInfo);
    });
}

void DBusUserNotifications::remember(uint id, const QVariantMap& userInfo)
{
    if (!m_userInfo.contains(id))
        m_order.append(id);
    m_userInfo.insert(id, userInfo);
    while (m_order.size() > kRememberedLimit)
        m_userInfo.remove(m_order.takeFirst());
}

void DBusUserNotifications::onActionInvoked(uint id, const QString& actionKey)
{
    if (actionKey != QLatin1String("default"))
        return;
    const auto found = m_userInfo.constFind(id);
    if (found == m_userInfo.cend())
        return; // another application's notification, or one long forgotten
    emit opened(found.value());
}

void DBusUserNotifications::onNotificationClosed(uint id, uint)
{
    // A tap is reported before the close, so the entry is no longer needed.
    if (m_userInfo.remove(id) > 0)
        m_order.removeOne(id);
}

bool DBusUserNotifications::openSystemSettings()
{
    // The desktops that have a notifications page, opened on it.
    const std::pair<QString, QStringList> candidates[] = {
        {QStringLiteral("gnome-control-center"), {QStringLiteral("notifications")}},
        {QStringLiteral("systemsettings"), {QStringLiteral("kcm_notifications")}},
    };
    for (const auto& [program, arguments] : candidates) {
        const QString path = QStandardPaths::findExecutable(program);
        if (!path.isEmpty() && QProcess::startDetached(path, arguments))
            return true;
    }
    return false;
}

void DBusUserNotifications::warn(const QString& message) const
{
    if (m_log)
        m_log->write(kNotificationLogCategory, SystemLogLevel::warning, message);
}

} // namespace wexora
