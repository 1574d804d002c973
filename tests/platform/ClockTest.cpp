#include <gtest/gtest.h>

#include "doubles/ManualClock.h"
#include "platform/Clock.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace wexora {
namespace {

QDateTime instant(const char* text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
}

TEST(ManualClock, StartsAtTheGivenInstantInUtc)
{
    const ManualClock byDefault;
    EXPECT_EQ(byDefault.now(), instant("2025-03-01T09:00:00Z"));
    EXPECT_EQ(byDefault.now().timeSpec(), Qt::UTC);
    EXPECT_EQ(byDefault.monotonicNanoseconds(), 0);

    const ManualClock fromOffset(instant("2025-06-01T08:00:00+08:00"));
    EXPECT_EQ(fromOffset.now().timeSpec(), Qt::UTC);
    EXPECT_EQ(fromOffset.now().toString(Qt::ISODate), QStringLiteral("2025-06-01T00:00:00Z"));
}

TEST(ManualClock, AdvanceMovesWallClockAndMonotonicTogether)
{
    ManualClock clock;
    const QDateTime start = clock.now();
    clock.advance(1500);
    EXPECT_EQ(start.msecsTo(clock.now()), 1500);
    EXPECT_EQ(clock.monotonicNanoseconds(), 1'500'000'000);

    clock.advanceSeconds(2'592'000.0); // 30 days
    EXPECT_EQ(clock.now(), start.addMSecs(1500).addDays(30));
    EXPECT_EQ(clock.monotonicNanoseconds(), 1'500'000'000 + 2'592'000'000'000'000);
}

TEST(ManualClock, SubMillisecondStepsAddUp)
{
    ManualClock clock;
    const QDateTime start = clock.now();
    clock.advanceSeconds(0.0004);
    clock.advanceSeconds(0.0004);
    EXPECT_EQ(clock.now(), start); // 0.8 ms: below the date's resolution so far
    EXPECT_EQ(clock.monotonicNanoseconds(), 800'000);
    clock.advanceSeconds(0.0004);
    EXPECT_EQ(start.msecsTo(clock.now()), 1); // 1.2 ms
    EXPECT_EQ(clock.monotonicNanoseconds(), 1'200'000);
    clock.advanceSeconds(0.0008);
    EXPECT_EQ(start.msecsTo(clock.now()), 2); // 2.0 ms, the carried 0.2 ms included
    EXPECT_EQ(clock.monotonicNanoseconds(), 2'000'000);
}

TEST(ManualClock, MovingBackChangesOnlyTheWallClock)
{
    ManualClock clock;
    const QDateTime start = clock.now();
    clock.advance(10'000);
    clock.advance(-4'000);
    EXPECT_EQ(start.msecsTo(clock.now()), 6'000);
    EXPECT_EQ(clock.monotonicNanoseconds(), 10'000'000'000);

    clock.advanceSeconds(-0.0005);
    EXPECT_EQ(start.msecsTo(clock.now()), 5'999); // 5999.5 ms, shown at millisecond resolution
    clock.advanceSeconds(0.0005);
    EXPECT_EQ(start.msecsTo(clock.now()), 6'000);
    EXPECT_EQ(clock.monotonicNanoseconds(), 10'000'500'000);
}

TEST(ManualClock, SetMovesTheWallClockOnly)
{
    ManualClock clock;
    clock.advance(250);
    clock.set(instant("2024-12-31T23:59:59+01:00"));
    EXPECT_EQ(clock.now(), instant("2024-12-31T22:59:59Z"));
    EXPECT_EQ(clock.now().timeSpec(), Qt::UTC);
    EXPECT_EQ(clock.monotonicNanoseconds(), 250'000'000);
}

TEST(ManualClock, IgnoresNonFiniteSeconds)
{
    ManualClock clock;
    const QDateTime start = clock.now();
    clock.advanceSeconds(std::nan(""));
    clock.advanceSeconds(std::numeric_limits<double>::infinity());
    EXPECT_EQ(clock.now(), start);
    EXPECT_EQ(clock.monotonicNanoseconds(), 0);
}

TEST(ManualClock, ReadersSeeConsistentTimeWhileAnotherThreadAdvances)
{
    ManualClock clock;
    const QDateTime start = clock.now();
    std::atomic<bool> done{false};
    std::atomic<int> violations{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r) {
        readers.emplace_back([&] {
            qint64 lastMonotonic = 0;
            QDateTime lastNow = start;
            while (!done.load()) {
                const qint64 monotonic = clock.monotonicNanoseconds();
                const QDateTime now = clock.now();
                if (monotonic < lastMonotonic || now < lastNow || !now.isValid()) {
                    violations.fetch_add(1);
                }
                lastMonotonic = monotonic;
                lastNow = now;
            }
        });
    }
    for (int i = 0; i < 5'000; ++i) {
        clock.advance(1);
    }
    done.store(true);
    for (auto& reader : readers) {
        reader.join();
    }
    EXPECT_EQ(violations.load(), 0);
    EXPECT_EQ(start.msecsTo(clock.now()), 5'000);
    EXPECT_EQ(clock.monotonicNanoseconds(), 5'000'000'000);
}

TEST(SystemClock, ReadsTheCurrentUtcTime)
{
    const SystemClock& clock = SystemClock::shared();
    EXPECT_EQ(&clock, &SystemClock::shared());
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const QDateTime now = clock.now();
    const QDateTime after = QDateTime::currentDateTimeUtc();
    EXPECT_EQ(now.timeSpec(), Qt::UTC);
    EXPECT_LE(before, now);
    EXPECT_LE(now, after);
}

TEST(SystemClock, MonotonicReadingMovesForward)
{
    const SystemClock& clock = SystemClock::shared();
    const qint64 first = clock.monotonicNanoseconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const qint64 second = clock.monotonicNanoseconds();
    EXPECT_GE(second - first, 2'000'000);
}

} // namespace
} // namespace wexora
