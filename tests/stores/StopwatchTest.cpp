#include "stores/Stopwatch.h"
#include "doubles/ManualClock.h"

#include "platform/Clock.h"

#include <gtest/gtest.h>

using namespace wexora;

TEST(StopwatchTest, ElapsedIsMonotonicNanosecondsOverAMillion)
{
    ManualClock clock;
    clock.advance(5000);
    const Stopwatch watch(clock);
    EXPECT_EQ(watch.start(), clock.monotonicNanoseconds());
    EXPECT_EQ(watch.elapsedMs(), 0.0);

    clock.advanceSeconds(0.012345);
    EXPECT_DOUBLE_EQ(watch.elapsedMs(), 12.345);

    // A wall-clock change does not move a measurement.
    clock.set(clock.now().addSecs(-3600));
    EXPECT_DOUBLE_EQ(watch.elapsedMs(), 12.345);
}
