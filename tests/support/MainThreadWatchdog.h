#pragma once

#include <QtCore/QFile>
#include <QtCore/QTimer>

#include <algorithm>
#include <chrono>

#include <time.h>

namespace wexora {

// Ticks on the event loop of the thread that makes it and keeps the longest gap between two ticks: how long
// that thread was kept from its events at worst. Measures blocking, not total duration. longestBusy() counts only
// the thread's own processor time between two ticks, so a machine busy with other work does not show as
// blocking (a thread that waits on a lock or the disk does not show either).
class MainThreadWatchdog {
public:
    explicit MainThreadWatchdog(std::chrono::milliseconds tick = std::chrono::milliseconds(10))
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(tick);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const auto now = std::chrono::steady_clock::now();
            const std::chrono::nanoseconds cpu = threadCpuTime();
            m_longest = std::max(m_longest, std::chrono::duration_cast<std::chrono::milliseconds>(now - m_last));
            m_longestBusy =
                std::max(m_longestBusy, std::chrono::duration_cast<std::chrono::milliseconds>(cpu - m_lastCpu));
            m_last = now;
            m_lastCpu = cpu;
            ++m_ticks;
        });
        m_last = std::chrono::steady_clock::now();
        m_lastCpu = threadCpuTime();
        m_timer.start();
    }

    // The longest time between ticks so far, the tick's own interval included.
    std::chrono::milliseconds longestGap() const { return m_longest; }
    // The most processor time the thread spent between two ticks.
    std::chrono::milliseconds longestBusy() const { return m_longestBusy; }
    // Ticks so far: work that ran before a tick is in the figures above once the count has moved past it.
    int ticks() const { return m_ticks; }

private:
    static std::chrono::nanoseconds threadCpuTime()
    {
        timespec now{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
    }

    QTimer m_timer;
    std::chrono::steady_clock::time_point m_last;
    std::chrono::nanoseconds m_lastCpu{0};
    std::chrono::milliseconds m_longest{0};
    std::chrono::milliseconds m_longestBusy{0};
    int m_ticks = 0;
};

// The process's peak resident memory (VmHWM) in bytes, and a reset of that peak to the current size, so a
// test can measure what one step took at most. -1 when the system does not tell.
inline qint64 peakResidentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

inline bool resetPeakResident()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

} // namespace wexora
