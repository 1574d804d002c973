// The overlay controller's 8 ms window tick on a chat window that does not move: the work done 125 times a
// second for as long as a protected chat is on screen. Over the simulated layers without latency, so this is
// the controller's own cost; the goal is under 20 µs.
#include "BenchApplication.h"
#include <benchmark/benchmark.h>

#include "doubles/SimulatedAccessibility.h"
#include "doubles/SimulatedEventMonitors.h"
#include "doubles/SimulatedWindowList.h"
#include "doubles/SimulatedWorkspace.h"
#include "overlay/NativeIMApp.h"
#include "overlay/NativeShieldController.h"
#include "overlay/NativeShieldPanel.h"
#include "session/unit/ScriptedSession.h"

#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QThread>
#include <QtWidgets/QApplication>

#include <cstdio>
#include <cstdlib>

namespace {

using namespace wexora;

void BM_ControllerWindowTickStillWindow(benchmark::State& state)
{
    ensureGuiApplication();
    auto ax = SimulatedAccessibility::create();
    QFile file(QStringLiteral(WEXORA_TEST_DATA_DIR "/accessibility/wecom-chat.json"));
    if (!file.open(QIODevice::ReadOnly) || !ax->loadApplication(QJsonDocument::fromJson(file.readAll()).object())) {
        std::fprintf(stderr, "cannot load the WeCom fixture\n");
        std::abort();
    }
    constexpr qint64 pid = 4101;
    SimulatedWorkspace workspace;
    workspace.addApplication({pid, bundleIdentifier(NativeIMApp::wecom)});
    workspace.setFrontmost(pid);
    SimulatedWindowList windows;
    windows.setWindows({WindowInfo{.ownerPid = pid, .bounds = QRectF(0, 0, 1200, 800), .windowId = 77}});
    SimulatedEventMonitors monitors;
    ScriptedHarness harness;
    ShieldSession& session = harness.make();
    harness.m_store.addChat(QStringLiteral("李四"), ProtectedChat::Kind::direct, ChatSource::wecom);

    NativeShieldControllerLayers layers{.accessibility = ax,
                                        .workspace = &workspace,
                                        .windowList = &windows,
                                        .monitors = &monitors,
                                        .clock = &harness.m_clock,
                                        .log = &harness.m_logger};
    // watched:1 takes the window's state from the desktop (as NativeWindowWatch keeps it) instead of the
    // accessibility element.
    if (state.range(0) == 1) {
        layers.windowState = [](quint32) { return NativeWindowState{.frame = QRectF(0, 0, 1200, 800)}; };
    }
    NativeShieldController controller(NativeIMApp::wecom, &session, std::move(layers));
    // Two reads: a new conversation settles on its second one.
    for (int read = 0; read < 2; ++read) {
        harness.m_clock.advanceSeconds(1);
        controller.poll();
        for (int i = 0; i < 5000 && controller.isReading(); ++i) {
            QApplication::processEvents();
            QThread::msleep(1);
        }
    }
    if (!controller.panel() || !controller.panel()->isVisible()) {
        std::fprintf(stderr, "the controller did not attach\n");
        std::abort();
    }
    controller.refreshStacking();
    for (auto _ : state)
        controller.windowTick();
    if (controller.isReading() || !controller.panel()->isVisible())
        state.SkipWithError("a still window made the tick read or hide");
}
BENCHMARK(BM_ControllerWindowTickStillWindow)->ArgName("watched")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
