#include "doubles/ManualClock.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace wexora {

namespace {
constexpr qint64 kNanosPerMilli = 1'000'000;
constexpr double kNanosPerSecond = 1e9;
} // namespace

ManualClock::ManualClock(QDateTime start) : m_now(start.toUTC()) {}

QDateTime ManualClock::now() const
{
    const std::lock_guard lock(m_mutex);
    return m_now;
}

qint64 ManualClock::monotonicNanoseconds() const
{
    const std::lock_guard lock(m_mutex);
    return m_monotonic;
}

void ManualClock::set(const QDateTime& instant)
{
    const std::lock_guard lock(m_mutex);
    m_now = instant.toUTC();
    m_subMillisecondNanos = 0;
}

void ManualClock::advance(qint64 milliseconds)
{
    const std::lock_guard lock(m_mutex);
    constexpr qint64 limit = std::numeric_limits<qint64>::max() / kNanosPerMilli;
    if (milliseconds > limit || milliseconds < -limit) {
        m_now = m_now.addMSecs(milliseconds);
        if (milliseconds > 0) {
            m_monotonic = std::numeric_limits<qint64>::max();
        }
        return;
    }
    advanceNanosecondsLocked(milliseconds * kNanosPerMilli);
}

void ManualClock::advanceSeconds(double seconds)
{
    if (!std::isfinite(seconds)) {
        return;
    }
    // About ±292 years fit in qint64 nanoseconds; a test never needs more.
    constexpr double limit = 9.2e18 / kNanosPerSecond;
    const double clamped = std::clamp(seconds, -limit, limit);
    const std::lock_guard lock(m_mutex);
    advanceNanosecondsLocked(std::llround(clamped * kNanosPerSecond));
}

void ManualClock::advanceNanosecondsLocked(qint64 nanoseconds)
{
    if (nanoseconds > 0) {
        m_monotonic = nanoseconds > std::numeric_limits<qint64>::max() - m_monotonic
                          ? std::numeric_limits<qint64>::max()
                          : m_monotonic + nanoseconds;
    }
    // Carry whole milliseconds into the date and keep the remainder in [0, 1 ms), also when moving back.
    const qint64 total = m_subMillisecondNanos + nanoseconds;
    qint64 milliseconds = total / kNanosPerMilli;
    qint64 remainder = total % kNanosPerMilli;
    if (remainder < 0) {
        remainder += kNanosPerMilli;
        milliseconds -= 1;
    }
    m_subMillisecondNanos = remainder;
    m_now = m_now.addMSecs(milliseconds);
}

} // namespace wexora
