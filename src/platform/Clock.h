#pragma once

#include <QDateTime>

namespace wexora {

// "Now" for everything that dates or expires data. Injected so tests can move time by hand.
class Clock {
public:
    virtual ~Clock() = default;
    // The current wall-clock instant, in UTC.
    virtual QDateTime now() const = 0;
    // A monotonic reading in nanoseconds, for measuring durations only.
    virtual qint64 monotonicNanoseconds() const = 0;
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override;
    qint64 monotonicNanoseconds() const override;
    // Process-wide instance; never destroyed.
    static const SystemClock& shared();
};

} // namespace wexora
