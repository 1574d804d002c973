// The shield panel's share of an apply with a changed layout (20 rows, 5 cards): the layout published on
// the model (the cards follow it) and the panel's frame, holes, fills, cover and shapes. Goal for the whole
// apply: under 4 ms. A second measure adds the paint of the changed panel, as the next frame draws it.
#include "BenchApplication.h"
#include "chatapps/ConversationSnapshot.h"
#include "doubles/ManualClock.h"
#include "overlay/NativeMessageDecision.h"
#include "overlay/NativeShieldLayout.h"
#include "overlay/NativeShieldModel.h"
#include "overlay/NativeShieldPanel.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>

#include <benchmark/benchmark.h>

namespace wexora {
namespace {

using namespace Qt::StringLiterals;

// 20 rows of 40 points in a 700 × 900 area, every fourth one folded; `shift` moves the rows, as a scroll
// between reads does.
NativeShieldLayout twentyRows(double shift)
{
    ConversationSnapshot snapshot;
    snapshot.visibleFrame = QRectF(100, 100, 700, 900);
    QList<NativeMessageDecision> decisions;
    for (int i = 0; i < 20; ++i) {
        ConversationMessage message;
        message.sender = u"同事"_s;
        message.text = u"第%1条消息：下午的评审材料请再核对一遍。"_s.arg(i);
        const double y = 110 + i * 44 + shift;
        message.frame = QRectF(130, y, 320, 36);
        message.rowFrame = QRectF(100, y - 2, 700, 40);
        snapshot.rowFrames.append(*message.rowFrame);
        snapshot.messages.append(message);
        if (i % 4 == 1)
            decisions.append(i == 17 ? NativeMessageDecision::pending()
                                     : NativeMessageDecision::softened(u"对方提醒你核对评审材料，语气有些急。"_s, {}));
        else
            decisions.append(NativeMessageDecision::show());
    }
    return NativeShieldLayout::build(snapshot, decisions, {});
}

void applyLayout(NativeShieldModel& model, NativeShieldPanel& panel, const NativeShieldLayout& layout)
{
    model.setLayout(layout);
    panel.applyRender({.frame = QRectF(100, 100, 700, 900),
                       .holes = layout.holes,
                       .fills = layout.fills,
                       .opaque = true,
                       .coverColor = QColor(255, 255, 255)});
}

void BM_ShieldPanelApplyChangedLayout(benchmark::State& state)
{
    ensureGuiApplication();
    ManualClock clock;
    NativeShieldModel model;
    NativeShieldPanel panel(model, clock);
    panel.setWindowShapes({.input = [](const QRegion&) {}, .visible = [](const QRegion&) {}});
    const NativeShieldLayout layouts[2] = {twentyRows(0), twentyRows(3)};
    if (layouts[0].cards.size() != 5) {
        state.SkipWithError("the fixture must fold five messages");
        return;
    }
    const bool paint = state.range(0) != 0;
    QImage frame(700, 900, QImage::Format_ARGB32_Premultiplied);
    int turn = 0;
    for (auto _ : state) {
        applyLayout(model, panel, layouts[turn++ % 2]);
        if (paint) {
            frame.fill(Qt::transparent);
            panel.render(&frame);
        }
    }
}
BENCHMARK(BM_ShieldPanelApplyChangedLayout)->ArgName("paint")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace wexora
