#pragma once

#include "platform/Clock.h"

#include <mutex>

namespace wexora {

// A clock that only moves when told to. Safe to use from several threads.
class ManualClock final : public Clock {
public:
    explicit ManualClock(QDateTime start = QDateTime::fromString(QStringLiteral("2025-03-01T09:00:00Z"), Qt::ISODate));
    QDateTime now() const override;
    qint64 monotonicNanoseconds() const override;
    // Moves the wall clock only, as a clock change would; the monotonic reading stays.
    void set(const QDateTime& instant);
    // Moves both readings. A negative amount moves the wall clock back; the monotonic reading never goes back.
    void advance(qint64 milliseconds);
    // Same in seconds; fractions below a millisecond add up until they reach the wall clock.
    void advanceSeconds(double seconds);

private:
    void advanceNanosecondsLocked(qint64 nanoseconds);

    mutable std::mutex m_mutex;
    QDateTime m_now;
    // The part of the wall-clock time below QDateTime's millisecond resolution, in [0, 1 ms).
    qint64 m_subMillisecondNanos = 0;
    qint64 m_monotonic = 0;
};

} // namespace wexora
