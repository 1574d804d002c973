#include <benchmark/benchmark.h>

#include "ShellSession.h"

#include <QThread>

using namespace wexora;

namespace {

// Process start to the main window's first painted frame, the real binary under Xvfb with a fresh home each
// time (so each start also migrates and writes its preferences). Seven starts; the median is the figure.
void BM_ShellStartToFirstFrame(benchmark::State& state)
{
    ShellSession session;
    if (!session.isReady()) {
        state.SkipWithError(session.error().toStdString().c_str());
        return;
    }
    for (auto _ : state) {
        if (!session.launch()) {
            state.SkipWithError("the application did not start");
            return;
        }
        const auto elapsed = session.waitForFirstFrame(30000);
        if (!elapsed) {
            state.SkipWithError("no first frame within 30 s");
            return;
        }
        state.SetIterationTime(double(*elapsed) / 1e9);
        session.stop();
    }
}
BENCHMARK(BM_ShellStartToFirstFrame)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

// The running application left alone for 60 s with every timer of the shell running: CPU as a percentage of
// one core, and resident memory once started.
void BM_ShellIdle(benchmark::State& state)
{
    ShellSession session;
    if (!session.isReady()) {
        state.SkipWithError(session.error().toStdString().c_str());
        return;
    }
    for (auto _ : state) {
        const auto pid = session.launch();
        if (!pid || !session.waitForFirstFrame(30000)) {
            state.SkipWithError("the application did not show its window");
            return;
        }
        QThread::sleep(2); // start-up work settles
        const auto residentAfterStart = processResidentBytes(*pid);
        const auto before = processCpuNanoseconds(*pid);
        const int seconds = int(state.range(0));
        QThread::sleep(seconds);
        const auto after = processCpuNanoseconds(*pid);
        if (!before || !after || !residentAfterStart) {
            state.SkipWithError("the application ended while idle");
            return;
        }
        state.counters["cpu_percent_of_core"] = 100.0 * double(*after - *before) / (1e9 * seconds);
        state.counters["rss_MB_after_start"] = double(*residentAfterStart) / (1024.0 * 1024.0);
        session.stop();
    }
}
BENCHMARK(BM_ShellIdle)->Arg(60)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(1);

} // namespace
