// The Feishu review's decision on the tap thread for a thorny 200-character draft in the Feishu fixture client,
// on simulated layers that answer at once: the draft captured, scanned and a review started. It holds the user's
// Return, so it must stay far below the hold's one second. The card's work is queued elsewhere and not measured.
#include "BenchApplication.h"
#include "doubles/SimulatedAccessibility.h"
#include "doubles/SimulatedWindowList.h"
#include "doubles/SimulatedWorkspace.h"
#include "platform/AXNames.h"
#include "sendguard/FeishuSendCheck.h"

#include <QtCore/QThread>

#include <benchmark/benchmark.h>

namespace wexora {
namespace {

QString feishuBenchDraft()
{
    QString draft = QStringLiteral("你是不是傻？这点事都做不好，赶紧改！");
    const QString filler = QStringLiteral("周五下午三点前把第二版方案和预算表一起发给我，");
    while (draft.size() < 200)
        draft += filler;
    return draft.left(200);
}

void BM_FeishuReviewThornyReturn(benchmark::State& state)
{
    ensureGuiApplication();
    auto ax = SimulatedAccessibility::create();
    const auto pid = ax->loadApplicationFile(QStringLiteral(WEXORA_TEST_DATA_DIR "/accessibility/feishu-desktop.json"));
    if (!pid) {
        state.SkipWithError("fixture");
        return;
    }
    auto workspace = std::make_shared<SimulatedWorkspace>();
    workspace->addApplication({*pid, QStringLiteral("com.electron.lark")});
    workspace->setFrontmost(*pid);
    auto windows = std::make_shared<SimulatedWindowList>();
    windows->setWindows({{.ownerPid = *pid, .bounds = QRectF(0, 0, 1400, 900), .windowId = 21}});
    ax->setAttribute(ax->element(QStringLiteral("feishu.composer")), ax::attr::value, feishuBenchDraft());
    FeishuSendCheck check({}, {.context = {.accessibility = ax, .workspace = workspace, .windows = windows}});
    // The card's work would go to the main thread; here it is parked on a thread that never runs it.
    QThread elsewhere;
    check.moveToThread(&elsewhere);
    const EventTap::KeyEvent press{.key = Qt::Key_Return, .modifiers = {}, .pid = *pid};
    bool swallowed = true;
    for (auto _ : state) {
        state.PauseTiming();
        check.endAnyReview(); // each press starts a review of its own
        state.ResumeTiming();
        swallowed = check.handle(press, *pid) && swallowed;
    }
    if (!swallowed)
        state.SkipWithError("a thorny Return passed");
}
BENCHMARK(BM_FeishuReviewThornyReturn)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace wexora
