// The overlay layout of one render: a 20-row chat with 5 folded messages (softened cards measured with the
// card font), well inside the 4 ms an apply of a changed layout may take in all.
#include "BenchApplication.h"
#include "overlay/NativeShieldLayout.h"

#include <QtGui/QGuiApplication>

#include <benchmark/benchmark.h>

namespace wexora {
namespace {

struct Render {
    ConversationSnapshot snapshot;
    QList<NativeMessageDecision> decisions;
};

Render twentyRowsFiveCards()
{
    Render render;
    render.snapshot.title = QStringLiteral("项目群");
    render.snapshot.visibleFrame = QRectF(300, 120, 900, 1400);
    for (int i = 0; i < 20; ++i) {
        const double y = 130 + i * 68;
        ConversationMessage message{.direction = ConversationMessage::Direction::incoming,
                                    .sender = QStringLiteral("王总"),
                                    .text = QStringLiteral("第%1条消息，方案下午三点前必须重新发我，别再拖了").arg(i),
                                    .frame = QRectF(360, y + 6, 320, 44),
                                    .rowFrame = QRectF(300, y, 900, 56)};
        render.snapshot.rowFrames.append(*message.rowFrame);
        render.snapshot.messages.append(message);
        render.decisions.append(
            i % 4 == 1 ? NativeMessageDecision::softened(
                             QStringLiteral("对方希望方案在下午三点前更新后再发过去，时间比较紧。"), {ToneTag::urging})
                       : NativeMessageDecision::show());
    }
    return render;
}

void BM_ShieldLayoutBuild(benchmark::State& state)
{
    ensureGuiApplication();
    const Render render = twentyRowsFiveCards();
    const NativeTextMeasure& measure = systemCardTextMeasure();
    for (auto _ : state) {
        NativeShieldLayout layout = NativeShieldLayout::build(render.snapshot, render.decisions, {}, measure);
        benchmark::DoNotOptimize(layout);
    }
    const NativeShieldLayout layout = NativeShieldLayout::build(render.snapshot, render.decisions, {}, measure);
    state.counters["cards"] = static_cast<double>(layout.cards.size());
    state.counters["holes"] = static_cast<double>(layout.holes.size());
}
BENCHMARK(BM_ShieldLayoutBuild)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace wexora
