// The send decision for a 200-character thorny draft on simulated layers that answer at once: composer found,
// read, scanned, the local wording written back and the held send recorded. Goal: under 1 ms, far below the
// hold's one second. The card's work is queued to another thread and is not part of the measure.
#include "BenchApplication.h"
#include "chatapps/AXHelpers.h"
#include "doubles/SimulatedAccessibility.h"
#include "doubles/SimulatedWorkspace.h"
#include "platform/AXNames.h"
#include "sendguard/NativeSendGuard.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QThread>

#include <benchmark/benchmark.h>

namespace wexora {
namespace {

constexpr auto kFixture = R"({
  "pid": 501,
  "app": {"name": "app", "role": "AXApplication", "children": [
    {"name": "window", "role": "AXWindow", "frame": [0, 100, 700, 700], "children": [
      {"name": "composer", "role": "AXTextArea", "frame": [100, 660, 500, 80], "editable": true, "text": ""}
    ]}
  ]}
})";

QString thornyDraft()
{
    QString draft = QStringLiteral("你是不是傻？这点事都做不好，赶紧改！");
    const QString filler = QStringLiteral("周五下午三点前把第二版方案和预算表一起发给我，");
    while (draft.size() < 200)
        draft += filler;
    return draft.left(200);
}

void BM_CheckSendThornyDraft(benchmark::State& state)
{
    ensureGuiApplication();
    auto ax = SimulatedAccessibility::create();
    const auto pid = ax->loadApplication(QJsonDocument::fromJson(kFixture).object());
    if (!pid) {
        state.SkipWithError("fixture");
        return;
    }
    const AXElement composer = ax->element(QStringLiteral("composer"));
    ax->setFocusedElement(*pid, composer);
    NativeSendGuard guard({}, {.accessibility = ax});
    // The card's work would go to the main thread; here it is parked on a thread that never runs it.
    QThread elsewhere;
    guard.moveToThread(&elsewhere);
    const QString draft = thornyDraft();
    const QRectF area(0, 130, 700, 670);
    for (auto _ : state) {
        state.PauseTiming();
        ax->setAttribute(composer, ax::attr::value, draft);
        state.ResumeTiming();
        benchmark::DoNotOptimize(guard.checkSend(NativeIMApp::wecom, *pid, QStringLiteral("return"), area));
    }
    if (axStringAttribute(composer, ax::attr::value) == draft)
        state.SkipWithError("the draft was not replaced: nothing was held");
}
BENCHMARK(BM_CheckSendThornyDraft)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace wexora
