// The counter panel: open to a ready draft from the local rules (15 earlier lines, names masked), goal under
// 5 ms; and the panel laid out beside the composer and painted, goal under 8 ms.
#include "BenchApplication.h"
#include "counter/CounterOverlayPanel.h"
#include "counter/NativeCounterController.h"
#include "doubles/SimulatedAccessibility.h"
#include "doubles/SimulatedWorkspace.h"
#include "engine/MockRewriteService.h"
#include "session/CounterSession.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtGui/QImage>

#include <benchmark/benchmark.h>

namespace wexora {
namespace {

using namespace Qt::StringLiterals;

constexpr qint64 kPid = 4101;

CounterContext fifteenLines()
{
    CounterContext context{.incoming = u"@王磊 这个方案你怎么又没做完？李娜说周五就该给我了"_s, .sender = u"张经理"_s};
    for (int i = 0; i < 15; ++i)
        context.earlier.append(u"张经理：第%1条，王磊和李娜把材料再核对一遍，周五前给我"_s.arg(i));
    return context;
}

// A WeCom window with its composer, in front, on one 1440 × 900 screen.
struct Client {
    std::shared_ptr<SimulatedAccessibility> accessibility = SimulatedAccessibility::create();
    SimulatedWorkspace workspace;
    AXElement composer;

    Client()
    {
        const QByteArray json = R"({"pid": 4101, "app": {"role": "AXApplication", "children": [
            {"role": "AXWindow", "frame": [0, 0, 1200, 800], "children": [
              {"role": "AXTextArea", "name": "composer", "frame": [310, 660, 880, 100], "value": "",
               "settable": ["AXValue"]}]}]}})";
        (void)accessibility->loadApplication(QJsonDocument::fromJson(json).object());
        composer = accessibility->element(u"composer"_s);
        workspace.addApplication({.pid = kPid, .bundleIdentifier = u"com.tencent.WeWorkMac"_s});
        workspace.setFrontmost(kPid);
    }

    std::unique_ptr<NativeCounterController> controller(bool showsWindows)
    {
        auto made = std::make_unique<NativeCounterController>(
            std::make_shared<MockRewriteService>(), CounterStyle::evidence,
            NativeCounterControllerLayers{.accessibility = accessibility.get(),
                                          .workspace = &workspace,
                                          .screens =
                                              [] {
                                                  return QList<CounterScreen>{{.frame = QRectF(0, 0, 1440, 900),
                                                                               .visible = QRectF(0, 0, 1440, 875)}};
                                              },
                                          .showsWindows = showsWindows});
        made->setTarget(NativeIMApp::wecom, NativeComposerBox{.element = composer, .pid = kPid}, nullptr, QString());
        return made;
    }
};

void BM_CounterOpenToDraftReady(benchmark::State& state)
{
    Client client;
    auto controller = client.controller(false);
    const CounterContext context = fifteenLines();
    const QStringList names{u"项目群"_s, u"张经理"_s, u"王磊"_s, u"李娜"_s};
    for (auto _ : state) {
        controller->open(u"项目群"_s, context, u"我觉得周五前做不完"_s, Skin::glassLight(), CounterStyle::antiPUA,
                         names);
        if (controller->counter().phase() != CounterSession::Phase::ready)
            state.SkipWithError("the draft was not ready");
        benchmark::DoNotOptimize(controller->counter().text());
    }
}
BENCHMARK(BM_CounterOpenToDraftReady)->Unit(benchmark::kMicrosecond);

void BM_CounterPanelLayoutAndPaint(benchmark::State& state)
{
    ensureGuiApplication();
    Client client;
    auto controller = client.controller(true);
    controller->open(u"项目群"_s, fifteenLines(), QString(), Skin::glassLight(), CounterStyle::evidence, std::nullopt);
    CounterOverlayPanel* panel = controller->panel();
    if (!panel) {
        state.SkipWithError("no panel");
        return;
    }
    QImage image(panel->size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    int round = 0;
    for (auto _ : state) {
        // Alternate drafts so each round lays out and paints a changed panel.
        controller->counter().setText(
            round++ % 2 ? u"收到，周五前我把材料和时间表一起发你确认。"_s
                        : u"进度周四同步过，你指的是哪一部分？我可以今天补一版时间表，明早对一遍。"_s);
        controller->layoutPanel();
        if (image.size() != panel->size() * 2) {
            image = QImage(panel->size() * 2, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(2);
        }
        image.fill(Qt::transparent);
        panel->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_CounterPanelLayoutAndPaint)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace wexora
