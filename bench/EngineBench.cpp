// Scan and fingerprint throughput over real Chinese comments (the COLD corpus, both splits).
// Each iteration runs over the whole corpus; "per_message" is the time per message.
#include <benchmark/benchmark.h>

#include "engine/MessageFingerprint.h"
#include "engine/ThornDetector.h"

#include <QtCore/QFile>
#include <QtCore/QStringList>

#include <cstdio>
#include <cstdlib>

namespace {

using namespace wexora;

// The last field of every CSV record after the header (quoted fields may hold commas, doubled quotes
// and line breaks; the first line starts with a byte-order mark).
QStringList lastColumn(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "corpus missing: %s\n", qPrintable(path));
        std::exit(1);
    }
    QString data = QString::fromUtf8(file.readAll());
    if (data.startsWith(QChar(0xFEFF)))
        data.remove(0, 1);
    QStringList values;
    QString field;
    bool quoted = false;
    bool header = true;
    bool content = false;
    const auto endRecord = [&] {
        if (!header && content)
            values.append(field);
        header = false;
        field.clear();
        content = false;
    };
    for (qsizetype i = 0; i < data.size(); ++i) {
        const QChar c = data[i];
        if (quoted) {
            if (c == u'"' && i + 1 < data.size() && data[i + 1] == u'"') {
                field += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"') {
            quoted = content = true;
        } else if (c == u',') {
            field.clear();
            content = true;
        } else if (c == u'\n' || c == u'\r') {
            if (c == u'\r' && i + 1 < data.size() && data[i + 1] == u'\n')
                ++i;
            endRecord();
        } else {
            field += c;
            content = true;
        }
    }
    endRecord();
    return values;
}

const QStringList& corpus()
{
    static const QStringList texts = [] {
        QStringList all = lastColumn(QStringLiteral(WEXORA_TEST_DATA_DIR "/cold/test.csv"));
        all.append(lastColumn(QStringLiteral(WEXORA_TEST_DATA_DIR "/cold/dev.csv")));
        return all;
    }();
    return texts;
}

template <typename Scan>
void overCorpus(benchmark::State& state, Scan scan)
{
    const QStringList& texts = corpus();
    // Compile every expression before timing.
    benchmark::DoNotOptimize(scan(texts.front()));
    for (auto _ : state) {
        for (const QString& text : texts)
            benchmark::DoNotOptimize(scan(text));
    }
    const auto messages = static_cast<double>(texts.size());
    state.SetItemsProcessed(state.iterations() * texts.size());
    state.counters["per_message"] =
        benchmark::Counter(messages, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ThornAnalyze_Corpus(benchmark::State& state)
{
    overCorpus(state, [](const QString& text) { return ThornDetector::analyze(text); });
}
BENCHMARK(BM_ThornAnalyze_Corpus)->Unit(benchmark::kMillisecond);

void BM_ThornAnalyzeReference_Corpus(benchmark::State& state)
{
    overCorpus(state, [](const QString& text) { return ThornDetector::analyzeReference(text); });
}
BENCHMARK(BM_ThornAnalyzeReference_Corpus)->Unit(benchmark::kMillisecond);

void BM_MessageFingerprint_Corpus(benchmark::State& state)
{
    overCorpus(state, [](const QString& text) { return messageFingerprint(text); });
}
BENCHMARK(BM_MessageFingerprint_Corpus)->Unit(benchmark::kMillisecond);

} // namespace
