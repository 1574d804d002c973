// The detector skips lexicon entries that provably cannot match; these tests hold it to the plain
// per-entry scan on real texts and on generated ones built to hit the lexicon's edges.
#include "PatternSampler.h"
#include "engine/ThornDetector.h"
#include "engine/ThornPrefilter.h"
#include "support/CsvLastColumn.h"

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QStringList>

#include <random>

using namespace Qt::StringLiterals;

namespace wexora {
namespace {

// Returns how many texts have at least one thorn.
qsizetype expectSameAsReference(const QStringList& texts, const char* source)
{
    int failures = 0;
    qsizetype thorny = 0;
    for (const QString& text : texts) {
        const ThornAnalysis fast = ThornDetector::analyze(text);
        const ThornAnalysis reference = ThornDetector::analyzeReference(text);
        thorny += reference.isEmpty() ? 0 : 1;
        if (fast == reference)
            continue;
        ADD_FAILURE() << source << ": analyze differs from the reference for \"" << text.toStdString() << "\" ("
                      << fast.thorns.size() << " vs " << reference.thorns.size() << " thorns)";
        if (++failures == 10)
            break;
    }
    return thorny;
}

TEST(ThornDetectorDifferential, CorpusScansMatchReference)
{
    // Record counts of the two splits, so a parse that loses or splits records fails here.
    const struct {
        const char* file;
        qsizetype records;
    } splits[] = {{"test.csv", 5323}, {"dev.csv", 6431}};
    for (const auto& split : splits) {
        const QString path = QStringLiteral(WEXORA_TEST_DATA_DIR "/cold/") + QString::fromLatin1(split.file);
        const auto texts = csvLastColumn(path);
        ASSERT_TRUE(texts.has_value()) << "corpus missing: " << path.toStdString();
        ASSERT_EQ(texts->size(), split.records) << split.file;
        expectSameAsReference(*texts, split.file);
    }
}

TEST(ThornDetectorDifferential, CorpusParserHandlesQuotedFields)
{
    const auto texts = csvLastColumn(QStringLiteral(WEXORA_TEST_DATA_DIR "/cold/test.csv"));
    ASSERT_TRUE(texts.has_value());
    // Some comments carry commas, quotes or line breaks; none of them may leak into a neighbour.
    const auto withComma =
        std::count_if(texts->begin(), texts->end(), [](const QString& t) { return t.contains(u','); });
    EXPECT_GT(withComma, 0);
    for (const QString& text : *texts)
        EXPECT_FALSE(text.startsWith(u'"')) << text.toStdString();
}

// Pieces for generated texts: every run of Han characters in the lexicon, allow-list and urgency
// texts, their single characters, and characters that sit on the edges of the expressions.
QStringList generatorPieces()
{
    QStringList sources;
    for (const auto& pattern : ThornDetector::patterns())
        sources.append(pattern.regex.patternText());
    sources.append(ThornDetector::allowList().patternText());
    sources.append(ThornDetector::urgency().patternText());

    QStringList pieces = hanPieces(sources);
    const QStringList edges{u"sb"_s,  u"SB"_s, u"Sb"_s,   u"tmd"_s, u"TMD"_s,    u"nmsl"_s,   u"NmSl"_s,   u"cnm"_s,
                            u"CNM"_s, u"s"_s,  u"b"_s,    u"u"_s,   u"_"_s,      u"1"_s,      u"7"_s,      u"ſb"_s,
                            u"a"_s,   u"Z"_s,  u"？"_s,   u"?"_s,   u"！"_s,     u"!"_s,      u"，"_s,     u","_s,
                            u"。"_s,  u"；"_s, u"\n"_s,   u" "_s,   u"\uE000"_s, u"\uE5A1"_s, u"\uF8FF"_s, u"的"_s,
                            u"了"_s,  u"你"_s, u"你们"_s, u"啊"_s,  u"吧"_s,     u"3"_s,      u"😀"_s,      u"\u0301"_s};
    pieces.append(edges);
    return pieces;
}

TEST(ThornDetectorDifferential, GeneratedScansMatchReference)
{
    const QStringList pieces = generatorPieces();
    const auto& table = ThornPrefilter::requirements();
    std::mt19937 random(1101);
    std::uniform_int_distribution<qsizetype> pick(0, pieces.size() - 1);
    std::uniform_int_distribution<int> length(0, 6);
    QStringList texts;
    for (int i = 0; i < 40000; ++i) {
        // Random pieces around sampled matches of random alternatives.
        QString text;
        for (int n = length(random); n > 0; --n)
            text += pieces[pick(random)];
        for (int n = length(random) / 2; n >= 0; --n) {
            const auto target = static_cast<size_t>(random() % ThornPrefilter::kTargetCount);
            const auto& alternative = table[target][random() % table[target].size()];
            PatternSampler sampler(random, target != ThornPrefilter::kAllowListTarget);
            text += sampler.sample(alternative.text);
            for (int m = length(random) / 3; m > 0; --m)
                text += pieces[pick(random)];
        }
        texts.append(text);
    }
    const qsizetype thorny = expectSameAsReference(texts, "generated");
    // The samples must actually reach the lexicon: most texts hold a thorn.
    EXPECT_GT(thorny, texts.size() / 2);
}

// The prefilter's requirements must be the rows of exactly the expressions the detector compiles,
// target by target.
TEST(ThornPrefilterTable, AlternativesSpellTheExpressions)
{
    const auto& table = ThornPrefilter::requirements();
    QStringList expressions;
    for (const auto& pattern : ThornDetector::patterns())
        expressions.append(pattern.regex.patternText());
    expressions.append(ThornDetector::allowList().patternText());
    expressions.append(ThornDetector::urgency().patternText());
    ASSERT_EQ(expressions.size(), ThornPrefilter::kTargetCount);

    for (int target = 0; target < ThornPrefilter::kTargetCount; ++target) {
        QStringList alternatives;
        for (const auto& alternative : table[static_cast<size_t>(target)]) {
            alternatives.append(alternative.text.toString());
            // A whole top-level branch compiles on its own; a cut inside a group or class would not.
            EXPECT_TRUE(makeRegex(alternative.text).has_value()) << alternative.text.toString().toStdString();
            // A required character must occur in the alternative itself.
            for (QStringView clause : alternative.clauses) {
                EXPECT_FALSE(clause.isEmpty()) << alternative.text.toString().toStdString();
                for (QChar c : clause)
                    EXPECT_TRUE(alternative.text.contains(c)) << alternative.text.toString().toStdString()
                                                              << " does not contain " << QString(c).toStdString();
            }
        }
        EXPECT_EQ(alternatives.join(u'|'), expressions[target]) << "target " << target;
    }
}

TEST(ThornPrefilterTable, CaseInsensitiveEntriesSeeEveryFolding)
{
    const ThornPrefilter& prefilter = ThornPrefilter::instance();
    // U+017F (long s) folds to "s" and matches the abbreviation case-insensitively.
    for (const QString& text : {u"sb"_s, u"SB"_s, u"ſB"_s}) {
        ThornPrefilter::Presence presence;
        prefilter.mark(text, presence);
        EXPECT_TRUE(prefilter.mayMatch(1, presence)) << text.toStdString();
        EXPECT_EQ(ThornDetector::patterns()[1].regex.matchesIn(text), true) << text.toStdString();
    }
    ThornPrefilter::Presence unrelated;
    prefilter.mark(u"好的，收到"_s, unrelated);
    for (int target = 0; target < ThornPrefilter::kTargetCount; ++target)
        EXPECT_FALSE(prefilter.mayMatch(target, unrelated)) << "target " << target;
}

} // namespace
} // namespace wexora
