#pragma once

#include <QtCore/QtGlobal>

namespace wexora {

class Clock;

// Measures one operation for an event's durationMs. Reads the monotonic clock, so a change of the wall
// clock while the operation runs does not distort the measurement.
class Stopwatch {
public:
    // Starts now. `clock` must outlive the stopwatch.
    explicit Stopwatch(const Clock& clock);

    // The monotonic reading at the start, in nanoseconds.
    qint64 start() const { return m_start; }
    // (now − start) in nanoseconds / 1,000,000.
    double elapsedMs() const;

private:
    const Clock* m_clock;
    qint64 m_start;
};

} // namespace wexora
