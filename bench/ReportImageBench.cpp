#include <benchmark/benchmark.h>

#include "BenchApplication.h"
#include "design/AgencyPalette.h"
#include "stores/StatsStore.h"
#include "windows/ReportImage.h"

using namespace wexora;

namespace {

// "存成图片" before the dialog: the day's card drawn at 1216 pixels wide and encoded as PNG. Goal: under 40 ms.
void BM_ReportImageRenderAndEncode(benchmark::State& state)
{
    ensureGuiApplication();
    StatsStore::Day day;
    day.day = QStringLiteral("2026-12-17");
    day.thornsByChat = {{QStringLiteral("产品群"), 12}, {QStringLiteral("王总"), 4}};
    day.thornsByHour = {{9, 6}, {14, 10}};
    day.rantsSent = 2;
    day.peeks = 3;
    // One image first, so the fonts and the logo are loaded before timing, as in a window that has drawn.
    report::encodePng(report::renderImage(day, true, AgencyPalette::light()));
    qint64 bytes = 0;
    for (auto _ : state) {
        const auto png = report::encodePng(report::renderImage(day, true, AgencyPalette::light()));
        if (!png) {
            state.SkipWithError("no image");
            return;
        }
        bytes = png->size();
        benchmark::DoNotOptimize(png->constData());
    }
    state.counters["pngBytes"] = double(bytes);
}
BENCHMARK(BM_ReportImageRenderAndEncode)->Unit(benchmark::kMillisecond);

} // namespace
