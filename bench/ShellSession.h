#pragma once

#include <QByteArray>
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

    // Starts the application with an empty home; returns its process id.
    std::optional<qint64> launch();
    // Waits until the main window of the launched process shows its first painted frame; the nanoseconds
    // since launch, none after `timeoutMs`.
    std::optional<qint64> waitForFirstFrame(int timeoutMs);
    void stop();

private:
    QProcess m_xvfb;
    QProcess m_bus;
    QString m_display;
    QString m_busAddress;
    QString m_error;
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<QProcess> m_app;
    qint64 m_launchedAt = 0;
};

// CPU time of a process, all its threads, in nanoseconds (the scheduler's own count), none when it is gone.
std::optional<qint64> processCpuNanoseconds(qint64 pid);
// Resident memory of a process in bytes.
std::optional<qint64> processResidentBytes(qint64 pid);

} // namespace wexora
