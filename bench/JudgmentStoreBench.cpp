#include <benchmark/benchmark.h>

#include "doubles/ManualClock.h"
#include "platform/Clock.h"
#include "stores/JudgmentStore.h"

#include <QFile>
#include <QTemporaryDir>

using namespace wexora;

namespace {

const QString kSecret = QStringLiteral("q9mJ0b6m3Yx6wqvKqT2b1b1g8rXJk0t0e0tq5JzUq2k=");

// A full cache: 5,000 judgments shaped like real ones (tags, fragments, both rewrites, points).
std::shared_ptr<JudgmentStore> fullStore(const QString& path, ManualClock& clock)
{
    auto store = JudgmentStore::create(path, kSecret, QStringLiteral("relay"), clock, 3600);
    StoredJudgment judgment;
    judgment.thorny = true;
    judgment.tags = {ToneTag::urging, ToneTag::impatient};
    judgment.fragments = {QStringLiteral("你到底还要拖多久"), QStringLiteral("赶紧")};
    judgment.light = QStringLiteral("这个方案麻烦今天下班前给我一版，谢谢。这个需求比较急，辛苦尽快处理。");
    judgment.mid = QStringLiteral("麻烦今天下班前提交新版方案。");
    judgment.points = {QStringLiteral("今天下班前"), QStringLiteral("提交新版方案")};
    for (int i = 0; i < JudgmentStore::kMaxEntries; ++i) {
        store->store(judgment, QStringLiteral("第 %1 条：这是什么破方案？？今天下班前必须重新给我一版！").arg(i));
        clock.advance(1000);
    }
    return store;
}

// Encode, seal and atomically replace the file (fsync included), as the write queue does.
void BM_JudgmentStoreSave5000(benchmark::State& state)
{
    QTemporaryDir dir;
    ManualClock clock;
    auto store = fullStore(dir.filePath(QStringLiteral("judgments-bench.bin")), clock);
    const auto snapshot = store->snapshot();
    for (auto _ : state) {
        if (!store->writeNow(snapshot))
            state.SkipWithError("write failed");
    }
    state.counters["bytes"] = static_cast<double>(QFile(store->filePath()).size());
}
BENCHMARK(BM_JudgmentStoreSave5000)->Unit(benchmark::kMillisecond);

// Opening a full cache at start: key derivation, read, decrypt, decode and expiry filter.
void BM_JudgmentStoreLoad5000(benchmark::State& state)
{
    QTemporaryDir dir;
    ManualClock clock;
    const QString path = dir.filePath(QStringLiteral("judgments-bench.bin"));
    {
        auto store = fullStore(path, clock);
        store->writeNow(store->snapshot());
    }
    for (auto _ : state) {
        auto loaded = JudgmentStore::create(path, kSecret, QStringLiteral("relay"), clock, 0.5);
        if (loaded->count() != JudgmentStore::kMaxEntries)
            state.SkipWithError("cache did not load");
        // Freeing the cache is not part of opening it.
        state.PauseTiming();
        loaded.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_JudgmentStoreLoad5000)->Unit(benchmark::kMillisecond);

} // namespace
