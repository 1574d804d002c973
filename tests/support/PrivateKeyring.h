#pragma once

#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtDBus/QDBusMessage>

#include <memory>
#include <string>

namespace wexora {

// A real gnome-keyring-daemon on the private session bus that dbus-run-session gives the test process,
// in a throw-away home and unlocked with a known password, so nothing can reach anyone's own keyring.
// libsecret keeps its first daemon for the life of the process, so it is started once per process.
class PrivateKeyring {
public:
    // Empty when the keyring runs (or already runs in this process); otherwise why it cannot.
    static std::string start();
    // Ends the daemon (waking it first if a test froze it); a later start() then fails.
    static void stop();
    // Locks and unlocks the default collection, as the desktop does when the session locks and the user
    // comes back. Empty on success; otherwise the service's error.
    static std::string lock();
    static std::string unlock();
    // The object path of the collection behind the "default" alias; empty when there is none.
    static QString defaultCollection();
    // A blocking call of the Secret Service's own interface, for tests that look behind the keychain.
    static QDBusMessage callService(const QString& method, const QVariantList& args = {});
    // The daemon's process id, so a test can freeze it (0 when it does not run).
    static qint64 daemonPid();

private:
    static inline bool m_started = false;
    static inline std::string m_error;
    static inline std::unique_ptr<QTemporaryDir> m_root;
    static inline std::unique_ptr<QProcess> m_daemon;
};

} // namespace wexora
