#pragma once

#include <QByteArray>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace wexora {

// A virtual display (Xvfb) and a private session bus of the benchmark's own, and the real application
// launched into them with a fresh home, watched from outside as a desktop would.
class ShellSession {
public:
    ShellSession();
    ~ShellSession();
    ShellSession(const ShellSession&) = delete;
    ShellSession& operator=(const ShellSession&) = delete;

    bool isReady() const { return !m_display.isEmpty() && !m_busAddress.isEmpty(); }
    QString error() const { return m_error; }

    // The home a launch gets. Empty starts at the first-run guide. Wired is one the user left with the guide
    // done and a protected WeCom chat, so the pet, the shield and its timers all run. Returning is a wired home
    // the application has already been started in once (shown, then quit), as on every day after the first.
    // largeDrafts and largeHistory: the wired home with a 30 MB draft list, or 200,000 days of statistics.
    enum class Home { empty, wired, returning, largeDrafts, largeHistory };

    // Starts `program` (the application by default) with a fresh home of that kind; returns its process id.
    std::optional<qint64> launch(const QString& program = QStringLiteral(WEXORA_APP_BINARY), Home home = Home::empty);
    // The fixture chat client as WeCom, its tree on the accessibility bus, shown before the next launch (so
    // it stays behind the application's window); whether it came up.
    bool startWeComClient();
    // Waits until the main window of the launched process shows its first painted frame; the nanoseconds
    // since launch, none after `timeoutMs`.
    std::optional<qint64> waitForFirstFrame(int timeoutMs);
    void stop();

private:
    std::optional<qint64> start(const QString& program);
    void stopApplication();

    QProcess m_xvfb;
    QProcess m_bus;
    QProcess m_windowManager;
    QString m_display;
    QString m_busAddress;
    QString m_error;
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<QProcess> m_app;
    std::unique_ptr<QProcess> m_client;
    qint64 m_launchedAt = 0;
};

// A field of the scheduler's statistics (schedstat) summed over all threads of a process, none when it is gone:
// 0 the nanoseconds run, 2 the times put on a processor.
std::optional<qint64> processSchedstatTotal(qint64 pid, int field);
// CPU time of a process, all its threads, in nanoseconds (the scheduler's own count), none when it is gone.
std::optional<qint64> processCpuNanoseconds(qint64 pid);
// Resident memory of a process in bytes.
std::optional<qint64> processResidentBytes(qint64 pid);
// Resident memory of a process in bytes by what is mapped: a library's file name, "[heap]", "[anon]" (memory
// mapped without a file) and the like.
QMap<QString, qint64> processResidentByMapping(qint64 pid);

} // namespace wexora
