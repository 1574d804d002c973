#pragma once

#include <QtCore/QPoint>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QStringList>

#include <chrono>
#include <memory>

namespace wexora {
class X11Connection;
} // namespace wexora

namespace wexora::testing {

// Whether the test runs inside the desktop run-in-desktop starts (an X display with a window manager).
bool hasDesktop();
// Why a test of a page in Chromium cannot run here (no such desktop, no Chromium); empty when it can.
QString chromiumDesktopMissing();

// One run of the fixture chat client (or another program) whose standard output lines the test reads.
// Killed when it goes out of scope.
class ClientProcess {
public:
    ClientProcess(const QString& program, const QStringList& arguments, const QStringList& environment = {});
    ~ClientProcess();

    // Waits (running the event loop) until a line starting with `prefix` is among the lines from index
    // `from` on; the line, or empty when none came in time.
    QString waitForLine(const QString& prefix, qsizetype from = 0, int timeoutMs = 15000);
    qsizetype lineCount() const { return m_lines.size(); }
    // Lines so far that start with `prefix`.
    QStringList lines(const QString& prefix) const;
    qint64 pid() const;
    QProcess& process() { return *m_process; }

private:
    void readLines();

    std::unique_ptr<QProcess> m_process;
    QStringList m_lines;
    QByteArray m_partial;
};

// How long Chromium may take on a loaded machine to show a window and its page's tree, and for the first fold
// over it: every wait for these is for the state itself, so a quiet run goes on as soon as it is there.
inline constexpr std::chrono::seconds kChromiumReady{120};

// Chromium showing one fixture page of tests/data/desktop/ as an application window, its tree on the
// accessibility bus (ACCESSIBILITY_ENABLED=1), with a profile of its own in `profileFolder`.
std::unique_ptr<ClientProcess> startChromiumPage(const QString& page, const QString& profileFolder,
                                                 const QStringList& extraArguments = {},
                                                 const QStringList& environment = {});

// The fixture chat client, with its tree on the accessibility bus (and `environment`'s NAME=value entries).
// Answers its X window id once shown.
std::unique_ptr<ClientProcess> startFixtureClient(const QStringList& arguments = {},
                                                  const QStringList& environment = {});
quint32 windowIdOf(ClientProcess& client);
// The fixture client shown and managed by the window manager (listed with its pid on `x`), its X window
// id in `window`: where the X11 tests begin. Null when it never got that far.
std::unique_ptr<ClientProcess> startManagedFixtureClient(X11Connection& x, quint32& window);

// A real input method for the clients a test starts: ibus with its pinyin engine, on a bus of its own under a
// home folder of its own (`home`, which outlives it). Stopped when it goes out of scope.
class IbusSession {
public:
    explicit IbusSession(const QString& home);
    ~IbusSession();
    IbusSession(const IbusSession&) = delete;
    IbusSession& operator=(const IbusSession&) = delete;

    // Whether ibus and its pinyin engine are installed here.
    static bool available();
    // Starts the daemon and waits until it lists its engines; whether it did.
    bool start();
    QString address() const { return m_address; }
    // NAME=value entries that make a Qt or GTK client (Chromium) type through this ibus.
    QStringList clientEnvironment(const QString& imModuleVariable) const;
    // Makes the pinyin engine the one in use; whether ibus then names it.
    bool usePinyin();
    // What `ibus <arguments>` prints, trimmed.
    QString run(const QStringList& arguments) const;

private:
    QProcessEnvironment m_environment;
    QProcess m_daemon;
    QString m_address;
};

// Runs xdotool with the arguments; whether it succeeded.
bool xdotool(const QStringList& arguments);
// Moves the pointer to a screen point and presses button 1 there ("click", "mousedown" or "mouseup").
bool clickAt(QPoint point, const QString& action = QStringLiteral("click"));
// Runs the event loop for a while, so what the desktop does in the meantime arrives.
void settle(int milliseconds = 300);

// Index of a window's top-level frame among the root's children, bottom to top; -1 when unknown.
int stackingIndex(X11Connection& x, quint32 window);

} // namespace wexora::testing
