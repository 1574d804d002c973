// Scan and fingerprint throughput over real Chinese comments (the COLD corpus, both splits).
// Each iteration runs over the whole corpus; "per_message" is the time per message.
#include <benchmark/benchmark.h>

#include "ColdCorpus.h"
#include "engine/MessageFingerprint.h"
#include "engine/ThornDetector.h"

#include <QtCore/QFile>
#include <QtCore/QStringList>

#include <cstdio>
#include <cstdlib>

namespace {

using namespace wexora;

template <typename Scan>
void overCorpus(benchmark::State& state, Scan scan)
{
    const QStringList& texts = coldCorpus();
    // Compile every expression before timing.
    benchmark::DoNotOptimize(scan(texts.front()));
    for (auto _ : state) {
        for (const QString& text : texts)
            benchmark::DoNotOptimize(scan(text));
    }
    const auto messages = static_cast<double>(texts.size());
    state.SetItemsProcessed(state.iterations() * texts.size());
    state.counters["per_message"] =
        benchmark::Counter(messages, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ThornAnalyze_Corpus(benchmark::State& state)
{
    overCorpus(state, [](const QString& text) { return ThornDetector::analyze(text); });
}
BENCHMARK(BM_ThornAnalyze_Corpus)->Unit(benchmark::kMillisecond);

void BM_ThornAnalyzeReference_Corpus(benchmark::State& state)
{
    overCorpus(state, [](const QString& text) { return ThornDetector::analyzeReference(text); });
}
BENCHMARK(BM_ThornAnalyzeReference_Corpus)->Unit(benchmark::kMillisecond);

void BM_MessageFingerprint_Corpus(benchmark::State& state)
{
    overCorpus(state, [](const QString& text) { return messageFingerprint(text); });
}
BENCHMARK(BM_MessageFingerprint_Corpus)->Unit(benchmark::kMillisecond);

} // namespace
