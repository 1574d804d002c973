#pragma once

#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <memory>
#include <string>

namespace wexora {

// A real gnome-keyring-daemon on the private session bus that dbus-run-session gives the test process,
// in a throw-away home and unlocked with a known password, so nothing can reach anyone's own keyring.
// The same set-up as the keychain integration test; libsecret keeps its first daemon for the process, so
// it is started once per process.
class PrivateKeyring {
public:
    // Empty when the keyring runs (or already ran in this process); otherwise why it cannot.
    static std::string start();
    static void stop();
    // Locks and unlocks the default collection, as the desktop does when the session locks and the user
    // comes back. Empty on success; otherwise the service's error.
    static std::string lock();
    static std::string unlock();

private:
    static inline bool m_started = false;
    static inline std::string m_error;
    static inline std::unique_ptr<QTemporaryDir> m_root;
    static inline std::unique_ptr<QProcess> m_daemon;
};

} // namespace wexora
