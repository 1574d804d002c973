#include "stores/Stopwatch.h"

#include "platform/Clock.h"

namespace wexora {

Stopwatch::Stopwatch(const Clock& clock) : clock_(&clock), start_(clock.monotonicNanoseconds()) {}

double Stopwatch::elapsedMs() const
{
    return static_cast<double>(clock_->monotonicNanoseconds() - start_) / 1'000'000.0;
}

} // namespace wexora
