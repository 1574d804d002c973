#include "platform/Clock.h"

#include <chrono>

namespace wexora {

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTimeUtc();
}

qint64 SystemClock::monotonicNanoseconds() const
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

const SystemClock& SystemClock::shared()
{
    // Deliberately leaked: code running during static destruction may still ask for the time.
    static const SystemClock* const instance = new SystemClock;
    return *instance;
}

} // namespace wexora
