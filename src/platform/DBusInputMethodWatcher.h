#pragma once

#include "platform/InputMethodWatcher.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <memory>
#include <optional>

class QDBusMessage;
class QDBusPendingCallWatcher;
class QDBusServiceWatcher;
class QFileSystemWatcher;

namespace wexora {

class EventLog;

// Follows ibus and fcitx5 over D-Bus. ibus engines announce their preedit on ibus's own bus to anyone matching: a
// plain signal match on UpdatePreeditText (its visible flag) and HidePreeditText. ibus is followed for the life of
// the process: it may start after us or restart (each start opens its bus at a new address), so its name on the
// session bus and the file where it writes its address are watched, and the match moves to the new bus as soon as
// either tells of it. fcitx5 sends UpdateFormattedPreedit to the application alone, so it is seen through a
// monitor connection to the session bus, which never sends anything once it monitors (and fcitx5 restarting on
// that bus needs nothing more). The context that announced last is the focused one: its flag is the answer.
// Signals are only read for whether a preedit shows; their text is never kept. All D-Bus traffic is
// asynchronous; a bus that cannot be reached leaves its input method unwatched until it tells of itself again.
class DBusInputMethodWatcher final : public QObject, public InputMethodWatcher {
    Q_OBJECT
public:
    struct Options {
        // ibus's bus at a fixed address, never followed; none: $IBUS_ADDRESS, else the address file.
        std::optional<QString> ibusAddress;
        // Where ibus writes its address; none: where ibus itself looks (ibusAddressFile()).
        std::optional<QString> ibusAddressFile;
        bool watchIbus = true;
        bool watchFcitx = true;  // through a monitor of the session bus
        EventLog* log = nullptr; // hears when ibus is reached or lost
    };

    explicit DBusInputMethodWatcher(Options options, QObject* parent = nullptr);
    ~DBusInputMethodWatcher() override;

    void start() override;

    // What the watcher reached (for tests and the log): the signal match on ibus's bus, the session monitor.
    bool watchingIbus() const { return m_ibusWatched; }
    // The ibus bus watched now (empty: none).
    QString ibusAddress() const { return m_ibusAddress; }
    bool monitoringSession() const { return m_monitoring; }
    // Signals handed to the watcher so far, read or not (tests wait on it).
    int signalsSeen() const { return m_signalsSeen; }

    // Whether a preedit shows, read from the signal alone. Unreadable arguments answer none (nothing changes).
    static std::optional<bool> ibusPreeditShown(const QDBusMessage& message);
    static std::optional<bool> fcitxPreeditShown(const QDBusMessage& message);
    // The file ibus writes its address to, as ibus finds it: $IBUS_ADDRESS_FILE, else
    // <config>/ibus/bus/<machine id>-<host>-<display number> for this display.
    static QString ibusAddressFile(const QString& configHome);
    // The address in the text of such a file (its IBUS_ADDRESS line); empty when there is none.
    static QString addressInFile(const QByteArray& contents);

signals:
    void watchingChanged();

private slots:
    void onIbusPreedit(const QDBusMessage& message);
    void onIbusHide(const QDBusMessage& message);
    void onFcitxPreedit(const QDBusMessage& message);

private:
    void followIbus();
    void watchAddressFile();
    void connectIbus(const QString& address);
    void dropIbus();
    void logIbus(const QString& state);
    void startMonitor();
    void monitorAnswered(QDBusPendingCallWatcher* call);

    const Options m_options;
    const QString m_monitorConnection;
    QString m_addressFile;
    QString m_ibusConnection; // a new name for each bus reached: a dropped connection's name is never reused
    QString m_ibusAddress;
    std::unique_ptr<QDBusServiceWatcher> m_ibusName;
    std::unique_ptr<QFileSystemWatcher> m_fileWatch;
    bool m_started = false;
    bool m_ibusWatched = false;
    bool m_monitoring = false;
    int m_signalsSeen = 0;
    int m_retries = 0; // looks again at an address that did not answer yet
};

} // namespace wexora
