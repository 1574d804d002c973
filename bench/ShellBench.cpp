#include <benchmark/benchmark.h>

#include "ShellSession.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace wexora;

namespace {

constexpr auto kShellWired = ShellSession::Home::wired;

ShellSession::Home shellHome(int64_t argument)
{
    return static_cast<ShellSession::Home>(argument);
}

// Process start to the main window's first painted frame, the real binary under Xvfb with a fresh home each
// time (so each start also migrates and writes its preferences). Argument 0: an empty home (the first-run
// guide); 1: everything wired (guide done, a protected WeCom chat, the pet and the shield running); 2: that
// home once the application has been started in it before, as every day after the first; 3: the wired home with
// a 30 MB draft list; 4: with 200,000 days of statistics. Seven starts; the median is the figure.
// With the preferences file read ahead from the first moments of the process and the draft list decoded off the
// main thread (machine shared with three other builds, so about 2.5 times a quiet machine's figures), before →
// after: wired 765 → 683–715 ms, 30 MB drafts 7.7 → 2.3–2.6 s, 200,000 days 5.4 → 1.9 s; at a lighter load, wired
// 343 → 352 ms, drafts 4.4 → 1.6 s, days 6.3 → 2.3 s. With large values kept in their stored form until their key
// is read (and read by the stores on their own threads), in turns at load 26–28: wired 1010 → 1076 ms, drafts
// 3170 → 2029 ms, days 3419 → 1494 ms. With the file read onto large pages, writes given as pieces and the
// background threads at a lower priority, in turns at load 23–51 (figures move by a quarter between runs), times
// wired before → after: cores 2-7, drafts 2.07 → 1.02 and 1.96 → 1.26, days 1.44 → 1.28 and 1.72 → 2.11; cores 2,3,
// drafts 2.10 → 1.44, 2.20 → 1.31 and 2.28 → 1.84, days 1.40 → 2.21, 1.72 → 1.12 and 1.65 → 1.36. With the
// statistics decoded only after the first frame, cores 2,3, days at a steady load: 1.11 → 1.15, 1.33 → 1.19,
// 1.65 → 1.35 and 1.32 → 0.96 times wired (docs/architecture.md has every pair).
void BM_ShellStartToFirstFrame(benchmark::State& state)
{
    ShellSession session;
    if (!session.isReady()) {
        state.SkipWithError(session.error().toStdString().c_str());
        return;
    }
    for (auto _ : state) {
        if (!session.launch(QStringLiteral(WEXORA_APP_BINARY), shellHome(state.range(0)))) {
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
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Arg(4)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

double shellMedian(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// The wired application's start against a bare Qt window's, in turns within one run so both see the same
// machine: the median of the pairwise ratios is the figure (goal: at most 1.5). The argument is the home, as
// above: 1 the first start in a wired home, 2 a later one. A third turn starts the bare window with one line
// of Chinese, for what any Chinese text adds to a start; its figures are reported beside, not as the goal's.
void BM_ShellStartRelativeToBareWindow(benchmark::State& state)
{
    ShellSession session;
    if (!session.isReady()) {
        state.SkipWithError(session.error().toStdString().c_str());
        return;
    }
    for (auto _ : state) {
        std::vector<double> app;
        std::vector<double> bare;
        std::vector<double> bareText;
        std::vector<double> ratios;
        std::vector<double> textRatios;
        const auto frameOf = [&session](const QString& program, ShellSession::Home home) {
            std::optional<qint64> frame;
            if (session.launch(program, home))
                frame = session.waitForFirstFrame(30000);
            session.stop();
            return frame;
        };
        for (int i = 0; i < 7; ++i) {
            const auto bareFrame = frameOf(QStringLiteral(WEXORA_BARE_WINDOW), ShellSession::Home::empty);
            const auto textFrame = frameOf(QStringLiteral(WEXORA_BARE_TEXT_WINDOW), ShellSession::Home::empty);
            const auto appFrame = frameOf(QStringLiteral(WEXORA_APP_BINARY), shellHome(state.range(0)));
            if (!bareFrame || !textFrame || !appFrame) {
                state.SkipWithError("a window never showed");
                return;
            }
            bare.push_back(double(*bareFrame) / 1e6);
            bareText.push_back(double(*textFrame) / 1e6);
            app.push_back(double(*appFrame) / 1e6);
            ratios.push_back(double(*appFrame) / double(*bareFrame));
            textRatios.push_back(double(*textFrame) / double(*bareFrame));
        }
        state.counters["app_ms_median"] = shellMedian(app);
        state.counters["bare_ms_median"] = shellMedian(bare);
        state.counters["ratio_median"] = shellMedian(ratios);
        state.counters["bare_text_ms_median"] = shellMedian(bareText);
        state.counters["bare_text_ratio_median"] = shellMedian(textRatios);
    }
}
BENCHMARK(BM_ShellStartRelativeToBareWindow)->Arg(1)->Arg(2)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(1);

bool shellIsGraphics(const QString& name)
{
    return name.startsWith(QStringLiteral("libLLVM")) || name.contains(QStringLiteral("dri")) ||
           name.contains(QStringLiteral("swrast")) || name.contains(QStringLiteral("gallium")) ||
           name.startsWith(QStringLiteral("libGL")) || name.startsWith(QStringLiteral("libEGL")) ||
           name.startsWith(QStringLiteral("libglapi"));
}

// Resident memory after start by what is mapped, largest first, on standard output; the graphics stack's and
// the browser engine's shares as counters.
void shellReportResidency(benchmark::State& state, qint64 pid)
{
    const QMap<QString, qint64> byMapping = processResidentByMapping(pid);
    std::vector<std::pair<qint64, QString>> sorted;
    double graphics = 0;
    double engine = 0;
    for (auto it = byMapping.cbegin(); it != byMapping.cend(); ++it) {
        sorted.emplace_back(it.value(), it.key());
        if (shellIsGraphics(it.key()))
            graphics += double(it.value());
        if (it.key().startsWith(QStringLiteral("libQt6WebEngine")))
            engine += double(it.value());
    }
    std::sort(sorted.rbegin(), sorted.rend());
    std::printf("resident after start, by mapping (MB):\n");
    for (std::size_t i = 0; i < std::min<std::size_t>(sorted.size(), 15); ++i)
        std::printf("  %8.1f  %s\n", double(sorted[i].first) / (1024.0 * 1024.0), qPrintable(sorted[i].second));
    state.counters["rss_MB_graphics"] = graphics / (1024.0 * 1024.0);
    state.counters["rss_MB_web_engine"] = engine / (1024.0 * 1024.0);
}

// How many times the process's threads were put on a processor: an idle process's wakeups, steadier from run
// to run than its few milliseconds of CPU.
std::optional<qint64> shellTimesScheduled(qint64 pid)
{
    return processSchedstatTotal(pid, 2);
}

// The running application, everything wired, left alone for 60 s with every timer running: CPU as a
// percentage of one core, and resident memory once started. Argument 0: no chat client (goal: under 0.5 %);
// 1: one still fixture client as WeCom behind the main window, its chat protected (goal: under 2 %).
void BM_ShellIdle(benchmark::State& state)
{
    ShellSession session;
    if (!session.isReady()) {
        state.SkipWithError(session.error().toStdString().c_str());
        return;
    }
    for (auto _ : state) {
        if (state.range(1) != 0 && !session.startWeComClient()) {
            state.SkipWithError("the fixture client did not start");
            return;
        }
        const auto pid = session.launch(QStringLiteral(WEXORA_APP_BINARY), kShellWired);
        if (!pid || !session.waitForFirstFrame(30000)) {
            state.SkipWithError("the application did not show its window");
            return;
        }
        QThread::sleep(2); // start-up work settles
        const auto residentAfterStart = processResidentBytes(*pid);
        shellReportResidency(state, *pid);
        const auto before = processCpuNanoseconds(*pid);
        const auto scheduledBefore = shellTimesScheduled(*pid);
        const int seconds = int(state.range(0));
        QThread::sleep(seconds);
        const auto after = processCpuNanoseconds(*pid);
        const auto scheduledAfter = shellTimesScheduled(*pid);
        if (!before || !after || !residentAfterStart || !scheduledBefore || !scheduledAfter) {
            state.SkipWithError("the application ended while idle");
            return;
        }
        state.counters["cpu_percent_of_core"] = 100.0 * double(*after - *before) / (1e9 * seconds);
        state.counters["wakeups_per_s"] = double(*scheduledAfter - *scheduledBefore) / seconds;
        state.counters["rss_MB_after_start"] = double(*residentAfterStart) / (1024.0 * 1024.0);
        session.stop();
    }
}
BENCHMARK(BM_ShellIdle)->Args({60, 0})->Args({60, 1})->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(1);

} // namespace
