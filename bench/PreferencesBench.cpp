#include <benchmark/benchmark.h>

#include "platform/FilePreferences.h"

#include <QTemporaryDir>

using namespace wexora;

namespace {

const QString kDomain = QStringLiteral("app.wexora.Wexora");

// A domain shaped like the application's settings: ~20 keys, a few of them JSON blobs stored as data.
void fill(Preferences& prefs)
{
    for (int i = 0; i < 16; ++i)
        prefs.setValue(QStringLiteral("agency.key%1").arg(i),
                       i % 2 ? QVariant(qint64(i)) : QVariant(QStringLiteral("值%1").arg(i)));
    prefs.setValue(QStringLiteral("shield.settings.v1"), QByteArray(1024, 'a'));
    prefs.setValue(QStringLiteral("shield.protectedChats.v1"), QByteArray(2048, 'b'));
    prefs.setValue(QStringLiteral("shield.stats.v1"), QByteArray(512, 'c'));
    prefs.setValue(QStringLiteral("AppleLanguages"), QStringList{QStringLiteral("zh-Hans")});
}

// The settings save: one ~1 KiB data value written into that domain (an atomic, synced file replace).
void BM_PreferencesSaveSettings(benchmark::State& state)
{
    QTemporaryDir dir;
    FilePreferences prefs(dir.path(), kDomain, kDomain);
    fill(prefs);
    QByteArray settings(1024, 's');
    int n = 0;
    for (auto _ : state) {
        settings[0] = char('a' + (n++ % 26));
        if (!prefs.setValue(QStringLiteral("shield.settings.v1"), settings))
            state.SkipWithError("write failed");
    }
}
BENCHMARK(BM_PreferencesSaveSettings)->Unit(benchmark::kMicrosecond);

// A cold start: a new object reading that domain from its file.
void BM_PreferencesColdLoad(benchmark::State& state)
{
    QTemporaryDir dir;
    {
        FilePreferences prefs(dir.path(), kDomain, kDomain);
        fill(prefs);
    }
    for (auto _ : state) {
        FilePreferences prefs(dir.path(), kDomain, kDomain);
        benchmark::DoNotOptimize(prefs.value(QStringLiteral("shield.settings.v1")));
    }
}
BENCHMARK(BM_PreferencesColdLoad)->Unit(benchmark::kMicrosecond);

// How long a change lives only in memory with deferred writes when the writer is idle: set, then wait until it is
// on disk. A crash loses at most the changes of this long plus a write already under way. Argument: the
// domain's size in MiB, besides the settings (a draft list that size).
void BM_PreferencesDeferredChangeToDisk(benchmark::State& state)
{
    QTemporaryDir dir;
    FilePreferences prefs(dir.path(), kDomain, kDomain, nullptr, nullptr, FilePreferences::Writes::deferred);
    fill(prefs);
    prefs.setValue(QStringLiteral("agency.drafts"), QByteArray(state.range(0) << 20, 'd'));
    prefs.flush();
    int n = 0;
    for (auto _ : state) {
        if (!prefs.setValue(QStringLiteral("shield.stats.v1"), QByteArray::number(n++)) || !prefs.flush())
            state.SkipWithError("write failed");
    }
}
BENCHMARK(BM_PreferencesDeferredChangeToDisk)->Arg(0)->Arg(1)->Arg(30)->Iterations(20)->Unit(benchmark::kMillisecond);

// A cold start over a domain holding a large draft list (MiB): what the first read costs the main thread.
void BM_PreferencesColdLoadLarge(benchmark::State& state)
{
    QTemporaryDir dir;
    {
        FilePreferences prefs(dir.path(), kDomain, kDomain);
        fill(prefs);
        prefs.setValue(QStringLiteral("agency.drafts"), QByteArray(state.range(0) << 20, 'd'));
    }
    for (auto _ : state) {
        FilePreferences prefs(dir.path(), kDomain, kDomain);
        benchmark::DoNotOptimize(prefs.value(QStringLiteral("shield.settings.v1")));
    }
}
BENCHMARK(BM_PreferencesColdLoadLarge)->Arg(30)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
