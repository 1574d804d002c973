// The settings window opened until its first frame is painted: the view built afresh over the stores (as the
// root does each time it creates the window), laid out and drawn at 860 × 820. Goal: under 50 ms.
#include "BenchApplication.h"
#include "windows/SettingsHarness.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>

#include <benchmark/benchmark.h>

namespace wexora {
namespace {

using namespace Qt::StringLiterals;

void BM_SettingsWindowOpenToFirstFrame(benchmark::State& state)
{
    ensureGuiApplication();
    SettingsHarness harness;
    harness.make();
    for (int i = 0; i < 6; ++i)
        harness.m_store.addChat(u"项目群 %1"_s.arg(i), ProtectedChat::Kind::group, ChatSource::wecom);
    QImage frame(860, 820, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        SettingsView& view = harness.open();
        view.show();
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QPainter painter(&frame);
        view.render(&painter);
        painter.end();
        benchmark::DoNotOptimize(frame.constBits());
        state.PauseTiming();
        harness.view.reset();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SettingsWindowOpenToFirstFrame)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace wexora
