#include <benchmark/benchmark.h>

#include "doubles/MemoryPreferences.h"
#include "platform/Clock.h"
#include "stores/StatsStore.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <memory>

using namespace wexora;

namespace {

// The stored form of `count` days of statistics, one day after the other from 1500-01-01.
QByteArray storedDays(int count)
{
    QJsonObject object;
    QDate date(1500, 1, 1);
    for (int i = 0; i < count; ++i, date = date.addDays(1)) {
        StatsStore::Day day;
        day.day = date.toString(Qt::ISODate);
        day.thornsByChat = {{QStringLiteral("项目群"), 3}};
        day.thornsByHour = {{10, 3}};
        day.rantsSent = 1;
        object.insert(day.day, day.toJson());
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// What making the statistics costs the start (the main thread) with this many days stored: the days are only
// found, and decoded later on a thread of their own. Argument: days.
void BM_StatsStoreStart(benchmark::State& state)
{
    MemoryPreferences prefs(QStringLiteral("bench"));
    prefs.setValue(StatsStore::preferenceKey(), storedDays(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        auto stats = std::make_unique<StatsStore>(prefs, SystemClock::shared());
        benchmark::DoNotOptimize(stats.get());
        state.PauseTiming();
        stats.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StatsStoreStart)->Arg(200'000)->Iterations(5)->Unit(benchmark::kMillisecond);

// The same with the decode started as the application starts it and the first use right after: the whole
// decoding, which the start no longer waits for.
void BM_StatsStoreFirstUse(benchmark::State& state)
{
    MemoryPreferences prefs(QStringLiteral("bench"));
    prefs.setValue(StatsStore::preferenceKey(), storedDays(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        StatsStore stats(prefs, SystemClock::shared());
        stats.decodeInBackground();
        benchmark::DoNotOptimize(stats.today());
    }
}
BENCHMARK(BM_StatsStoreFirstUse)->Arg(200'000)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
