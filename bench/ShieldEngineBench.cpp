// The shield engine's local path at mid with the rule-based service, per thorny message of the COLD
// corpus (both splits): thorn scan, rule softening and faithfulness check. Each iteration uses a
// fresh engine, so no outcome or analysis cache answers. Counters: "per_message" is the mean time
// per message of an iteration; "median_message_us" is the median over the messages of one iteration.
#include <benchmark/benchmark.h>

#include "ColdCorpus.h"
#include "engine/MockRewriteService.h"
#include "engine/ShieldEngine.h"
#include "engine/ThornDetector.h"

#include <QtCore/QFile>
#include <QtCore/QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using namespace wexora;

const QStringList& thornyMessages()
{
    static const QStringList texts = [] {
        QStringList thorny;
        for (const QString& text : coldCorpus()) {
            if (!ThornDetector::analyze(text).isEmpty())
                thorny.append(text);
        }
        return thorny;
    }();
    return texts;
}

// The rule-based service never suspends, so the resolve has finished when this returns.
QCoro::Task<void> collect(QCoro::Task<ShieldEngine::Outcome> task, ShieldEngine::Outcome& out)
{
    out = co_await task;
}

void BM_ShieldEngineLocalPathMid(benchmark::State& state)
{
    const QStringList& texts = thornyMessages();
    if (texts.isEmpty()) {
        state.SkipWithError("no thorny message in the corpus");
        return;
    }
    const auto service = std::make_shared<MockRewriteService>();
    std::vector<double> micros(static_cast<size_t>(texts.size()));
    double median = 0;
    for (auto _ : state) {
        ShieldEngine engine(service);
        for (qsizetype i = 0; i < texts.size(); ++i) {
            ShieldEngine::Outcome outcome;
            const auto start = std::chrono::steady_clock::now();
            auto driver = collect(engine.resolveOutcome(texts[i], SoftenLevel::mid, false, {}), outcome);
            const auto end = std::chrono::steady_clock::now();
            if (!driver.isReady()) {
                state.SkipWithError("the rule-based resolve suspended");
                return;
            }
            benchmark::DoNotOptimize(outcome);
            micros[static_cast<size_t>(i)] = std::chrono::duration<double, std::micro>(end - start).count();
        }
        auto middle = micros.begin() + static_cast<std::ptrdiff_t>(micros.size() / 2);
        std::nth_element(micros.begin(), middle, micros.end());
        median = *middle;
    }
    state.counters["messages"] = static_cast<double>(texts.size());
    state.counters["per_message"] = benchmark::Counter(
        static_cast<double>(texts.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["median_message_us"] = median;
}
BENCHMARK(BM_ShieldEngineLocalPathMid)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

} // namespace
