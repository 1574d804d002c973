// The stored drafts' share of the workspace store's goals: decoding 1,000 drafts entry by entry (goal for
// the whole load: under 10 ms) and encoding them again with one more in front, as saving one draft does
// (goal for the whole save: under 5 ms).
#include "moment/MomentRecords.h"

#include <benchmark/benchmark.h>

namespace wexora {
namespace {

using namespace Qt::StringLiterals;

QList<SavedDraft> thousandDrafts()
{
    QList<SavedDraft> drafts;
    for (int i = 0; i < 1000; ++i) {
        drafts.append({QUuid::createUuid(),
                       u"第 %1 份草稿：这周四前先同步进度，再和你确认发出时间；范围有变再说。"_s.arg(i),
                       i % 3 == 0 ? MomentMode::rewrite : MomentMode::reply,
                       dateFromReferenceSeconds(819108000.125 - i), std::nullopt});
    }
    return drafts;
}

void BM_DecodeThousandDrafts(benchmark::State& state)
{
    const QByteArray stored = encodeDrafts(thousandDrafts());
    for (auto _ : state) {
        const auto decoded = decodeDrafts(stored);
        if (decoded.records.size() != 1000) {
            state.SkipWithError("drafts lost in decoding");
            break;
        }
        benchmark::DoNotOptimize(decoded.records.constData());
    }
}
BENCHMARK(BM_DecodeThousandDrafts)->Unit(benchmark::kMicrosecond);

void BM_EncodeThousandDraftsAndOne(benchmark::State& state)
{
    const QList<SavedDraft> drafts = thousandDrafts();
    for (auto _ : state) {
        QList<SavedDraft> next = drafts;
        next.prepend(
            {QUuid::createUuid(), u"新的一份"_s, MomentMode::reply, dateFromReferenceSeconds(819108100), std::nullopt});
        const QByteArray encoded = encodeDrafts(next);
        benchmark::DoNotOptimize(encoded.constData());
    }
}
BENCHMARK(BM_EncodeThousandDraftsAndOne)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace wexora
