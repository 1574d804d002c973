#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

namespace wexora {

// A notification service of the test's own (org.freedesktop.Notifications) on the private session bus. It
// lives on a thread of its own, so the code under test can be waited for from the main thread.
class NotificationPeer : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Call {
        QString appName;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int timeout = 0;
    };

    QList<Call> calls() const
    {
        QMutexLocker lock(&m_mutex);
        return m_calls;
    }
    void setAnswering(bool answering)
    {
        QMutexLocker lock(&m_mutex);
        m_answering = answering;
    }
    // Answers everything but Notify.
    void setNotifyAnswering(bool answering)
    {
        QMutexLocker lock(&m_mutex);
        m_notifyAnswering = answering;
    }
    void setCapabilities(QStringList capabilities)
    {
        QMutexLocker lock(&m_mutex);
        m_capabilities = std::move(capabilities);
    }

public slots:
    QStringList GetCapabilities()
    {
        QMutexLocker lock(&m_mutex);
        if (!m_answering)
            setDelayedReply(true); // and never reply
        return m_capabilities;
    }
    uint Notify(const QString& appName, uint, const QString&, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap& hints, int timeout)
    {
        QMutexLocker lock(&m_mutex);
        if (!m_answering || !m_notifyAnswering) {
            setDelayedReply(true);
            return 0;
        }
        m_calls.append({appName, summary, body, actions, hints, timeout});
        return uint(m_calls.size());
    }
    void CloseNotification(uint) {}

private:
    mutable QMutex m_mutex;
    QList<Call> m_calls;
    QStringList m_capabilities{QStringLiteral("actions"), QStringLiteral("body")};
    bool m_answering = true;
    bool m_notifyAnswering = true;
};

} // namespace wexora
