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

double petBenchCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// One tick of the 0.1 s refresh while the pet is hidden and no chat is in front: the work the hidden pet adds
// to each wakeup of its timer.
void BM_PetHiddenRefresh(benchmark::State& state)
{
    ensureGuiApplication();
    MemoryPreferences preferences;
    WexoraFloatingPetController pet(preferences, SystemClock::shared());
    pet.setVisible(true);
    pet.setVisible(false);
    for (auto _ : state)
        pet.refresh();
}
BENCHMARK(BM_PetHiddenRefresh)->Unit(benchmark::kMicrosecond);

// How long the idle benchmarks watch the loop: 60 s, or WEXORA_PET_IDLE_SECONDS for a quick look.
int petIdleWindowMs()
{
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("WEXORA_PET_IDLE_SECONDS", &ok);
    return ok && seconds > 0 ? seconds * 1000 : 60'000;
}

// A provider with no chat that can say so: no client runs, so its answer stays as it is.
class PetBenchStillProvider : public WexoraFloatingPetContextProviding {
public:
    std::optional<WexoraFloatingPetContext> floatingPetContext() const override { return std::nullopt; }
    bool floatingPetContextIsStill() const override { return true; }
};

// The process's CPU share while the pet sits idle with no chat in front, shown (argument 1) or hidden (0),
// over 60 s of the event loop with its real timers. Goals: under 1 % shown, under 0.2 % hidden. Argument 2
// measures the loop without a pet, argument 3 the loop with only a bare 0.1 s timer (what the pet's own
// refresh costs at the least: a wakeup ten times a second); arguments 4 (shown) and 5 (hidden) give the pet a
// provider that says its answer is still, as the shield's is while no chat client runs: the refresh sleeps.
void BM_PetIdleCpu(benchmark::State& state)
{
    ensureGuiApplication();
    MemoryPreferences preferences;
    PetBenchStillProvider stillProvider;
    std::optional<WexoraFloatingPetController> pet;
    QTimer bareTick;
    if (state.range(0) == 3) {
        bareTick.setInterval(100);
        QObject::connect(&bareTick, &QTimer::timeout, [] {});
        bareTick.start();
    }
    if (state.range(0) < 2 || state.range(0) >= 4) {
        pet.emplace(preferences, SystemClock::shared());
        if (state.range(0) >= 4)
            pet->contextProvider = &stillProvider;
        pet->setVisible(true);
        if (state.range(0) == 0 || state.range(0) == 5)
            pet->setVisible(false);
    }
    for (auto _ : state) {
        const double cpuBefore = petBenchCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        QEventLoop loop;
        QTimer::singleShot(petIdleWindowMs(), &loop, &QEventLoop::quit);
        loop.exec();
        state.counters["cpu%"] = 100.0 * (petBenchCpuSeconds() - cpuBefore) / (wall.elapsed() / 1000.0);
    }
}
BENCHMARK(BM_PetIdleCpu)->Arg(1)->Arg(0)->Arg(2)->Arg(3)->Arg(4)->Arg(5)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
} // namespace wexora
