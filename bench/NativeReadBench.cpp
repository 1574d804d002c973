// Reading a WeCom chat window of 200 message rows into a settled snapshot, with no simulated
// latency: the cost of the dump, the reader and the settler themselves. The overlay reads several
// times a second, so one read should stay well under 5 ms.
#include <benchmark/benchmark.h>

#include "chatapps/ConversationSettler.h"
#include "chatapps/NativeConversationSource.h"
#include "doubles/SimulatedAccessibility.h"
#include "platform/AXNames.h"

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>

#include <cstdio>
#include <cstdlib>

namespace {

using namespace wexora;

constexpr int kRows = 200;

QJsonObject staticText(const QString& text, double x, double y, double w, double h)
{
    return {{"role", ax::role::staticText}, {"value", text}, {"frame", QJsonArray{x, y, w, h}}};
}

// One row in the shape of the fixture's rows: a cell with an avatar, a sender name and a bubble,
// every tenth row a day separator.
QJsonObject row(int i)
{
    const double y = 60 + i * 60;
    QJsonArray cell;
    if (i % 10 == 0) {
        cell.append(staticText(QStringLiteral("昨天 下午3:05"), 700, y + 6, 100, 16));
    } else if (i % 3 == 0) {
        cell.append(QJsonObject{{"role", ax::role::image}, {"frame", QJsonArray{1150, y + 4, 40, 40}}});
        cell.append(QJsonObject{{"role", ax::role::textArea},
                                {"value", QStringLiteral("好的，第%1条收到").arg(i)},
                                {"frame", QJsonArray{860, y + 8, 280, 30}}});
    } else {
        cell.append(QJsonObject{{"role", ax::role::image}, {"frame", QJsonArray{310, y + 4, 40, 40}}});
        cell.append(staticText(QStringLiteral("李四"), 360, y + 4, 60, 14));
        cell.append(QJsonObject{{"role", ax::role::textArea},
                                {"value", QStringLiteral("第%1条：明天的会议改到下午三点").arg(i)},
                                {"frame", QJsonArray{360, y + 20, 300, 30}}});
    }
    return {{"role", ax::role::row},
            {"frame", QJsonArray{300, y, 900, 60}},
            {"children", QJsonArray{QJsonObject{
                             {"role", ax::role::cell}, {"frame", QJsonArray{300, y, 900, 60}}, {"children", cell}}}}};
}

std::shared_ptr<SimulatedAccessibility> wecomWindowOf200Rows()
{
    QFile file(QStringLiteral(WEXORA_TEST_DATA_DIR "/accessibility/wecom-chat.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot open the WeCom fixture\n");
        std::abort();
    }
    auto ax = SimulatedAccessibility::create();
    if (!ax->loadApplication(QJsonDocument::fromJson(file.readAll()).object())) {
        std::abort();
    }
    // The fixture's table, refilled with 200 rows (the list scrolled to its top: most rows lie below
    // the visible area, as in a long chat).
    const AXElement table = ax->element(QStringLiteral("wecom.table"));
    const AXElement scroll = ax->element(QStringLiteral("wecom.scroll"));
    ax->kill(table);
    QJsonArray rows;
    for (int i = 0; i < kRows; ++i) {
        rows.append(row(i));
    }
    const QJsonObject filled{
        {"role", ax::role::table}, {"frame", QJsonArray{300, 60, 900, 60 * kRows}}, {"children", rows}};
    if (!ax->addSubtree(scroll, filled)) {
        std::abort();
    }
    return ax;
}

void BM_NativeRead200Rows(benchmark::State& state)
{
    const auto ax = wecomWindowOf200Rows();
    NativeConversationSource source(ax, 4101, QStringLiteral("wecom"));
    const bool full = state.range(0) == 1;
    ConversationSettler settler;
    std::size_t messages = 0;
    for (auto _ : state) {
        std::optional<NativeConversationSource::Result> cached;
        if (!full) {
            cached = source.readCached();
        }
        const auto result = cached ? *cached : source.locate();
        settler.settle(result.snapshot);
        messages = result.snapshot ? result.snapshot->messages.size() : 0;
        benchmark::DoNotOptimize(result);
    }
    if (messages == 0) {
        state.SkipWithError("the window did not read");
    }
    state.counters["messages"] = double(messages);
}
// 1: a full read (the whole window dumped and located); 0: a cached read (the scroll area only).
BENCHMARK(BM_NativeRead200Rows)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

} // namespace
