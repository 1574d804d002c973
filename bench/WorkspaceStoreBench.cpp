#include <benchmark/benchmark.h>

#include "doubles/ManualClock.h"
#include "doubles/MemoryPreferences.h"
#include "platform/FilePreferences.h"
#include "workspace/AgencyStore.h"

#include <QTemporaryDir>

using namespace wexora;

namespace {

const QString kDomain = QStringLiteral("app.wexora.Wexora");

// The store's own work, without the preferences file's synced replace.
struct InMemory {
    InMemory(const QString&, const QString& domain, const QString& standard) : prefs(domain, standard) {}
    operator Preferences&() { return prefs; }
    MemoryPreferences prefs;
};

struct InFile {
    InFile(const QString& dir, const QString& domain, const QString& standard) : prefs(dir, domain, standard) {}
    operator Preferences&() { return prefs; }
    FilePreferences prefs;
};

// The running application's preferences: the file is replaced on the writer thread, off the caller's time.
struct InFileDeferred {
    InFileDeferred(const QString& dir, const QString& domain, const QString& standard)
        : prefs(dir, domain, standard, nullptr, nullptr, FilePreferences::Writes::deferred)
    {}
    operator Preferences&() { return prefs; }
    FilePreferences prefs;
};

// 1,000 drafts of a realistic length, newest first, as the workspace stores them.
QByteArray thousandDrafts(const ManualClock& clock)
{
    QList<SavedDraft> drafts;
    for (int i = 0; i < 1000; ++i) {
        drafts.append(
            {QUuid::createUuid(),
             QStringLiteral("明天下午能把初稿发我吗？我需要确认一下排期。第%1版，先给结构，细节后补。").arg(i),
             i % 3 == 0 ? MomentMode::rewrite : MomentMode::reply, clock.now().addSecs(-i), std::nullopt});
    }
    return encodeDrafts(drafts);
}

// The store's start with 1,000 stored drafts (over the preferences file, and in memory).
template <typename Prefs>
void BM_WorkspaceStoreLoadThousandDrafts(benchmark::State& state)
{
    QTemporaryDir dir;
    ManualClock clock;
    Prefs held(dir.path(), kDomain, kDomain);
    Preferences& prefs = held;
    prefs.setValue(AgencyStore::draftsKey(), thousandDrafts(clock));
    for (auto _ : state) {
        AgencyStore store(prefs, clock, nullptr);
        benchmark::DoNotOptimize(store.drafts().size());
    }
}
BENCHMARK_TEMPLATE(BM_WorkspaceStoreLoadThousandDrafts, InFile)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_WorkspaceStoreLoadThousandDrafts, InFileDeferred)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_WorkspaceStoreLoadThousandDrafts, InMemory)->Unit(benchmark::kMillisecond);

// One saved draft with 1,000 stored: the whole list encoded and the preferences file replaced. The draft is
// removed again outside the timing, so every round saves onto 1,000.
template <typename Prefs>
void BM_WorkspaceStoreSaveDraftWithThousandStored(benchmark::State& state)
{
    QTemporaryDir dir;
    ManualClock clock;
    Prefs held(dir.path(), kDomain, kDomain);
    Preferences& prefs = held;
    prefs.setValue(AgencyStore::draftsKey(), thousandDrafts(clock));
    AgencyStore store(prefs, clock, nullptr);
    for (auto _ : state) {
        store.saveDraft(QStringLiteral("收到，我今晚确认范围，明早给你初稿。"), MomentMode::reply);
        state.PauseTiming();
        store.deleteDraft(store.drafts().first().id);
        state.ResumeTiming();
    }
}
BENCHMARK_TEMPLATE(BM_WorkspaceStoreSaveDraftWithThousandStored, InFile)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_WorkspaceStoreSaveDraftWithThousandStored, InFileDeferred)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_WorkspaceStoreSaveDraftWithThousandStored, InMemory)->Unit(benchmark::kMillisecond);

} // namespace
