#pragma once

#include "platform/DBusUserNotifications.h"
#include "platform/NotificationPeer.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QThread>

#include <memory>

namespace wexora {

// Runs a NotificationPeer on its own thread and bus connection, owning the notification service's name.
class NotificationPeerHost {
public:
    explicit NotificationPeerHost(const QString& connectionName) : m_name(connectionName)
    {
        m_thread.start();
        m_peer = new NotificationPeer;
        m_peer->moveToThread(&m_thread);
        m_bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_name));
        m_bus->registerObject(DBusUserNotifications::kPath, m_peer, QDBusConnection::ExportAllSlots);
        m_owns = m_bus->registerService(DBusUserNotifications::kService);
    }
    ~NotificationPeerHost()
    {
        m_bus->unregisterService(DBusUserNotifications::kService);
        m_bus->unregisterObject(DBusUserNotifications::kPath);
        m_bus.reset();
        QDBusConnection::disconnectFromBus(m_name);
        m_thread.quit();
        m_thread.wait();
        // Deleted once its thread has ended: a deleteLater queued before quit() can be dropped with the
        // thread's event loop, leaking the peer.
        delete m_peer;
    }
    NotificationPeerHost(const NotificationPeerHost&) = delete;
    NotificationPeerHost& operator=(const NotificationPeerHost&) = delete;

    bool ownsName() const { return m_owns; }
    NotificationPeer& peer() { return *m_peer; }
    void emitSignal(const QString& name, const QVariantList& arguments)
    {
        auto message =
            QDBusMessage::createSignal(DBusUserNotifications::kPath, DBusUserNotifications::kInterface, name);
        message.setArguments(arguments);
        m_bus->send(message);
    }

private:
    QString m_name;
    QThread m_thread;
    NotificationPeer* m_peer = nullptr;
    std::unique_ptr<QDBusConnection> m_bus;
    bool m_owns = false;
};

} // namespace wexora
