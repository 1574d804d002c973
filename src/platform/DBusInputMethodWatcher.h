#pragma once

#include "platform/InputMethodWatcher.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <atomic>
#include <optional>

class QDBusMessage;
class QDBusPendingCallWatcher;

namespace wexora {

// Follows ibus and fcitx5 over D-Bus. ibus engines announce their preedit on ibus's own bus (`ibus address`) to
// anyone matching: a plain signal match on UpdatePreeditText (its visible flag) and HidePreeditText. fcitx5 sends
// UpdateFormattedPreedit to the application alone, so it is seen through a monitor connection to the session
// bus, which never sends anything once it monitors. The context that announced last is the focused one: its
// flag is the answer. Signals are only read for whether a preedit shows; their text is never kept. All D-Bus
// traffic is asynchronous; a bus that cannot be reached leaves its input method unwatched.
class DBusInputMethodWatcher final : public QObject, public InputMethodWatcher {
    Q_OBJECT
public:
    struct Options {
        // ibus's bus; none: $IBUS_ADDRESS, else what `ibus address` prints.
        std::optional<QString> ibusAddress;
        bool watchIbus = true;
        bool watchFcitx = true; // through a monitor of the session bus
    };

    explicit DBusInputMethodWatcher(Options options, QObject* parent = nullptr);
    ~DBusInputMethodWatcher() override;

    void start() override;
    bool isComposing() const override { return m_composing.load(); }

    // What the watcher reached (for tests and the log): the signal match on ibus's bus, the session monitor.
    bool watchingIbus() const { return m_ibusWatched; }
    bool monitoringSession() const { return m_monitoring; }
    // Signals handed to the watcher so far, read or not (tests wait on it).
    int signalsSeen() const { return m_signalsSeen; }

    // Whether a preedit shows, read from the signal alone. Unreadable arguments answer none (nothing changes).
    static std::optional<bool> ibusPreeditShown(const QDBusMessage& message);
    static std::optional<bool> fcitxPreeditShown(const QDBusMessage& message);

signals:
    void watchingChanged();

private slots:
    void onIbusPreedit(const QDBusMessage& message);
    void onIbusHide(const QDBusMessage& message);
    void onFcitxPreedit(const QDBusMessage& message);

private:
    void connectIbus(const QString& address);
    void startMonitor();
    void monitorAnswered(QDBusPendingCallWatcher* call);

    const Options m_options;
    const QString m_ibusConnection;
    const QString m_monitorConnection;
    bool m_started = false;
    bool m_ibusWatched = false;
    bool m_monitoring = false;
    int m_signalsSeen = 0;
    std::atomic<bool> m_composing = false;
};

} // namespace wexora
