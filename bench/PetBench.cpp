// The pet's artwork: picking the frame of a pose (goal under 1 µs) and drawing one 128-point frame while the
// pose cross-fades, both poses on screen (goal under 0.5 ms).
#include "BenchApplication.h"
#include "doubles/MemoryPreferences.h"
#include "pet/WexoraFloatingPetController.h"
#include "pet/WexoraPetAnimationCatalog.h"
#include "pet/WexoraPetBustView.h"
#include "platform/Clock.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>

#include <sys/resource.h>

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

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The process's CPU share while the pet sits idle with no chat in front, shown (argument 1) or hidden (0),
// over 10 s of the event loop with its real timers. Goals: under 1 % shown, under 0.2 % hidden (argument 2
// measures the loop without a pet).
void BM_PetIdleCpu(benchmark::State& state)
{
    ensureGuiApplication();
    MemoryPreferences preferences;
    std::optional<WexoraFloatingPetController> pet;
    // Argument 2: no pet at all, the event loop's own cost on this desktop, to compare with.
    if (state.range(0) != 2) {
        pet.emplace(preferences, SystemClock::shared());
        pet->setVisible(true);
        if (state.range(0) == 0)
            pet->setVisible(false);
    }
    for (auto _ : state) {
        const double cpuBefore = processCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        QEventLoop loop;
        QTimer::singleShot(10'000, &loop, &QEventLoop::quit);
        loop.exec();
        state.counters["cpu%"] = 100.0 * (processCpuSeconds() - cpuBefore) / (wall.elapsed() / 1000.0);
    }
}
BENCHMARK(BM_PetIdleCpu)->Arg(1)->Arg(0)->Arg(2)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
} // namespace wexora
