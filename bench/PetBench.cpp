// The pet's artwork: picking the frame of a pose (goal under 1 µs) and drawing one 128-point frame while the
// pose cross-fades, both poses on screen (goal under 0.5 ms).
#include "BenchApplication.h"
#include "pet/WexoraPetAnimationCatalog.h"
#include "pet/WexoraPetBustView.h"

#include <QtCore/QTimeZone>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <benchmark/benchmark.h>

namespace wexora {
namespace {

void BM_PetFrameIndex(benchmark::State& state)
{
    const auto* idle = WexoraPetAnimationCatalog::shared().state(WexoraPetPose::idle);
    if (!idle) {
        state.SkipWithError("no artwork");
        return;
    }
    double elapsed = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(petFrameIndex(*idle, elapsed));
        elapsed += 0.0137;
    }
}
BENCHMARK(BM_PetFrameIndex);

void BM_PetCrossFadeFrame(benchmark::State& state)
{
    ensureGuiApplication();
    const WexoraPetAnimationCatalog& catalog = WexoraPetAnimationCatalog::shared();
    const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'800'000'000, QTimeZone::utc());
    TimelineArtwork art;
    art.pose = WexoraPetPose::happy;
    art.previousPose = WexoraPetPose::idle;
    art.poseStartedAt = t0;
    art.transitionStartedAt = t0;
    art.time = t0.addMSecs(140);
    QImage target(128, 128, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        target.fill(Qt::transparent);
        QPainter painter(&target);
        const auto layers = art.layers(catalog);
        TimelineArtwork::paint(painter, {0, 0}, 128, layers, catalog);
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_PetCrossFadeFrame)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace wexora
