// A sidebar click in the main window until the new page is painted: the controller's page change, the page
// view built afresh, laid out and drawn at 1420 × 900 points. Goal: under 16 ms (one frame).
#include "BenchApplication.h"
#include "account/AccountService.h"
#include "design/AgencyAppearance.h"
#include "doubles/MemoryPasteboard.h"
#include "moment/MomentSession.h"
#include "overlay/NativeShieldCoordinator.h"
#include "session/unit/ScriptedSession.h"
#include "workspace/AgencyController.h"
#include "workspace/AgencyRootView.h"
#include "workspace/AgencyStore.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtNetwork/QNetworkAccessManager>
#include <QtWidgets/QApplication>

#include <benchmark/benchmark.h>

namespace wexora {
namespace {

using namespace Qt::StringLiterals;

// Range 0: the page clicked (an AgencyPage); the shell starts each round on another page.
void BM_WorkspaceSidebarClickToPaintedPage(benchmark::State& state)
{
    ensureGuiApplication();
    ScriptedHarness harness;
    NativeShieldCoordinator native(harness.make(), NativeShieldCoordinatorLayers{});
    QNetworkAccessManager network;
    AccountService account(harness.m_store, std::nullopt, &network, nullptr, u"device-1"_s, u"桌面"_s, u"1.5.0"_s,
                           harness.m_preferences, harness.m_logger, harness.m_clock);
    auto pasteboard = std::make_shared<MemoryPasteboard>();
    AgencyController controller(
        harness.m_store, account, native,
        AgencyControllerLayers{.desktop = {.pasteboard = pasteboard}, .clock = &harness.m_clock});
    for (int i = 0; i < 5; ++i) {
        controller.agency().saveDraft(u"第 %1 份草稿：周四前先同步进度。"_s.arg(i), MomentMode::reply);
        controller.agency().saveIdea(u"第 %1 个想法：先对齐目标，再动手做。"_s.arg(i));
    }
    controller.moment().setSource(u"周五前能把报价和排期一起发我吗？我需要在周会前确认。"_s);

    AgencyRootView root(controller);
    root.resize(1420, 900);
    root.show();
    QApplication::processEvents();
    QImage frame(1420, 900, QImage::Format_ARGB32_Premultiplied);

    const auto target = static_cast<AgencyPage>(state.range(0));
    const AgencyPage other = target == AgencyPage::moment ? AgencyPage::ideas : AgencyPage::moment;
    for (auto _ : state) {
        state.PauseTiming();
        controller.setPage(other);
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();

        root.shell()->navRow(target)->click();
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QPainter painter(&frame);
        root.render(&painter);
        painter.end();
        benchmark::DoNotOptimize(frame.bits());
    }
    if (controller.page() != target)
        state.SkipWithError("the click did not change the page");
}
BENCHMARK(BM_WorkspaceSidebarClickToPaintedPage)
    ->Arg(static_cast<int>(AgencyPage::moment))
    ->Arg(static_cast<int>(AgencyPage::ideas))
    ->Arg(static_cast<int>(AgencyPage::voice))
    ->Arg(static_cast<int>(AgencyPage::make))
    ->Arg(static_cast<int>(AgencyPage::help))
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace wexora
