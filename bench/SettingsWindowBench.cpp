// The settings window opened until its first frame is painted: the view built afresh over the stores (as the
// root does each time it creates the window), laid out and drawn at 860 × 820. Goal: under 50 ms.
#include "BenchApplication.h"
#include "design/DesignFont.h"
#include "windows/SettingsHarness.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>

#include <benchmark/benchmark.h>

namespace wexora {
namespace {

using namespace Qt::StringLiterals;

void settingsBenchOpenAndPaint(SettingsHarness& harness, QImage& frame)
{
    SettingsView& view = harness.open();
    view.show();
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QPainter painter(&frame);
    view.render(&painter);
    painter.end();
    benchmark::DoNotOptimize(frame.constBits());
}

void settingsBenchFill(SettingsHarness& harness)
{
    harness.make();
    for (int i = 0; i < 6; ++i)
        harness.m_store.addChat(u"项目群 %1"_s.arg(i), ProtectedChat::Kind::group, ChatSource::wecom);
}

// The first opening in a running application, before any settings widget has drawn (symbols and the pet's
// artwork not yet cached). The application has drawn its main window by then, so the design font is loaded
// first, outside the timing; loading it costs about 35 ms of a cold process. Run alone
// (--benchmark_filter=SettingsWindowFirstOpen), or earlier benchmarks will have warmed the caches.
void BM_SettingsWindowFirstOpen(benchmark::State& state)
{
    ensureGuiApplication();
    SettingsHarness harness;
    settingsBenchFill(harness);
    QImage frame(860, 820, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&frame);
        for (const FontWeight weight : {FontWeight::regular, FontWeight::semibold}) {
            painter.setFont(designFont(14, weight));
            painter.drawText(QPointF(10, 20), u"你好，Wexora"_s);
        }
    }
    for (auto _ : state)
        settingsBenchOpenAndPaint(harness, frame);
}
BENCHMARK(BM_SettingsWindowFirstOpen)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(1);

// Every later opening (the root builds the view anew each time it creates the window).
void BM_SettingsWindowOpenToFirstFrame(benchmark::State& state)
{
    ensureGuiApplication();
    SettingsHarness harness;
    settingsBenchFill(harness);
    QImage frame(860, 820, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        settingsBenchOpenAndPaint(harness, frame);
        state.PauseTiming();
        harness.view.reset();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SettingsWindowOpenToFirstFrame)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace wexora
