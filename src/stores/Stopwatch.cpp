#include "stores/Stopwatch.h"

#include "platform/Clock.h"

namespace wexora {

Stopwatch::Stopwatch(const Clock& clock) : m_clock(&clock), m_start(clock.monotonicNanoseconds()) {}

double Stopwatch::elapsedMs() const
{
    return static_cast<double>(m_clock->monotonicNanoseconds() - m_start) / 1'000'000.0;
}

} // namespace wexora
