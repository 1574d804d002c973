// The softener, the fact extraction and the faithfulness check skip searches that cannot match, reduce
// the insult expressions, count characters without the break iterator and remember recent thorn
// scans. These tests run every public result both ways, with the shortcuts and in reference mode
// (every shortcut off), over the whole real-text corpus and over texts built to hit the lexicons'
// edges, and require the same answers.
#include "PatternSampler.h"
#include "engine/FactExtraction.h"
#include "engine/FaithfulnessChecker.h"
#include "engine/ReferenceMode.h"
#include "engine/Softener.h"
#include "engine/ThornDetector.h"
#include "engine/ThornPrefilter.h"
#include "support/CsvLastColumn.h"
#include "support/Utf8.h"

#include <gtest/gtest.h>

#include <QtCore/QStringList>

#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace wexora {
namespace {

using FaithfulnessChecker::Failure;

// Every public result of the three parts for one text. `other` is an unrelated rewrite, so that the
// checker's failure paths are taken too.
struct Results {
    QString light;
    QString mid;
    QStringList points;
    RewriteOutput pointsOutput;
    FaithfulnessChecker::Facts facts;
    std::optional<Failure> checkMid;
    std::optional<Failure> checkLight;
    std::optional<Failure> checkNamed;
    std::optional<Failure> checkOther;
    std::optional<Failure> checkOtherLoose;
    std::optional<Failure> checkPoints;
    bool addsCriticism = false;
    QString stripped;
    QStringList clauseUnits;
    QStringList sentences;
    bool fragment = false;

    bool operator==(const Results&) const = default;
};

Results resultsFor(const QString& text, const QString& other)
{
    Results r;
    r.light = Softener::softenLight(text);
    r.mid = Softener::softenMid(text);
    r.points = Softener::extractPoints(text);
    r.pointsOutput = Softener::pointsOutput(text, r.points);
    r.facts = FaithfulnessChecker::extractFacts(text);
    r.checkMid = FaithfulnessChecker::check(text, r.mid, {}, true);
    r.checkLight = FaithfulnessChecker::check(text, r.light, {}, false);
    // The quoted fragments blank the original, as a model verdict's would.
    QStringList fragments;
    for (const Thorn& thorn : ThornDetector::analyze(text).thorns)
        fragments.append(thorn.fragment);
    r.checkNamed = FaithfulnessChecker::check(text, r.mid, fragments, true);
    r.checkOther = FaithfulnessChecker::check(text, other, {}, true);
    r.checkOtherLoose = FaithfulnessChecker::check(other, text, {}, false);
    r.checkPoints = FaithfulnessChecker::checkPoints(text, r.points.isEmpty() ? QStringList{other} : r.points);
    r.addsCriticism = FaithfulnessChecker::addsCriticism(text, other);
    r.stripped = Softener::stripInsultFrame(text);
    r.clauseUnits = Softener::clauseUnits(text);
    r.sentences = Softener::splitSentences(text);
    r.fragment = Softener::isFragment(text);
    return r;
}

std::string describe(const Results& fast, const Results& reference)
{
    std::ostringstream out;
    const auto field = [&](const char* name, bool same, const std::string& a, const std::string& b) {
        if (!same)
            out << "\n  " << name << ": \"" << a << "\" vs reference \"" << b << "\"";
    };
    const auto failure = [](const std::optional<Failure>& f) { return f ? u8(toString(*f)) : std::string("none"); };
    field("light", fast.light == reference.light, u8(fast.light), u8(reference.light));
    field("mid", fast.mid == reference.mid, u8(fast.mid), u8(reference.mid));
    field("points", fast.points == reference.points, u8(fast.points.join(u'|')), u8(reference.points.join(u'|')));
    field("pointsOutput", fast.pointsOutput == reference.pointsOutput, u8(fast.pointsOutput.points.join(u'|')),
          u8(reference.pointsOutput.points.join(u'|')));
    field("facts", fast.facts == reference.facts, "", "");
    field("check mid", fast.checkMid == reference.checkMid, failure(fast.checkMid), failure(reference.checkMid));
    field("check light", fast.checkLight == reference.checkLight, failure(fast.checkLight),
          failure(reference.checkLight));
    field("check named", fast.checkNamed == reference.checkNamed, failure(fast.checkNamed),
          failure(reference.checkNamed));
    field("check other", fast.checkOther == reference.checkOther, failure(fast.checkOther),
          failure(reference.checkOther));
    field("check other loose", fast.checkOtherLoose == reference.checkOtherLoose, failure(fast.checkOtherLoose),
          failure(reference.checkOtherLoose));
    field("checkPoints", fast.checkPoints == reference.checkPoints, failure(fast.checkPoints),
          failure(reference.checkPoints));
    field("addsCriticism", fast.addsCriticism == reference.addsCriticism, "", "");
    field("stripped", fast.stripped == reference.stripped, u8(fast.stripped), u8(reference.stripped));
    field("clauseUnits", fast.clauseUnits == reference.clauseUnits, u8(fast.clauseUnits.join(u'|')),
          u8(reference.clauseUnits.join(u'|')));
    field("sentences", fast.sentences == reference.sentences, u8(fast.sentences.join(u'|')),
          u8(reference.sentences.join(u'|')));
    field("fragment", fast.fragment == reference.fragment, "", "");
    return out.str();
}

// Runs every text both ways; each text is checked against the next one as its unrelated rewrite. The
// texts are shared out over a few threads, which also puts the shared caches and the per-thread
// reference switch under concurrent use. Returns how many texts the softener actually changed, so a
// caller can tell the texts reached it.
qsizetype expectSoftenerMatchesReference(const QStringList& texts, const char* source)
{
    constexpr int threadCount = 4;
    struct Outcome {
        qsizetype softened = 0;
        std::vector<std::string> differences;
    };
    std::vector<Outcome> outcomes(threadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&, t] {
            Outcome& outcome = outcomes[static_cast<size_t>(t)];
            for (qsizetype i = t; i < texts.size() && outcome.differences.size() < 10; i += threadCount) {
                const QString& text = texts[i];
                const QString& other = texts[(i + 1) % texts.size()];
                const Results fast = resultsFor(text, other);
                Results reference;
                {
                    ReferenceMode::Scope off;
                    reference = resultsFor(text, other);
                }
                outcome.softened += reference.light != text ? 1 : 0;
                if (!(fast == reference))
                    outcome.differences.push_back("\"" + u8(text) + "\"" + describe(fast, reference));
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    qsizetype softened = 0;
    for (const Outcome& outcome : outcomes) {
        softened += outcome.softened;
        for (const std::string& difference : outcome.differences)
            ADD_FAILURE() << source << ": results differ for " << difference;
    }
    return softened;
}

TEST(SoftenerDifferential, CorpusMatchesReference)
{
    for (const char* file : {"test.csv", "dev.csv"}) {
        const QString path = QStringLiteral(WEXORA_TEST_DATA_DIR "/cold/") + QString::fromLatin1(file);
        const auto texts = csvLastColumn(path);
        ASSERT_TRUE(texts.has_value()) << "corpus missing: " << u8(path);
        ASSERT_GT(texts->size(), 5000) << file;
        EXPECT_GT(expectSoftenerMatchesReference(*texts, file), 300) << file;
    }
}

// Pieces for generated texts: the Han runs of every lexicon of the softener, the fact extraction and
// the checker, and characters on the edges of their expressions (both cases of Latin letters, digits,
// every separator and mark, the private-use units the allow-list masking writes, joining marks and
// pictographs).
QStringList softenerGeneratorPieces()
{
    QStringList sources{ThornDetector::combinedPattern(), ThornDetector::allowList().patternText(),
                        ThornDetector::urgency().patternText()};
    for (const auto* table : {&Softener::phraseRules(), &Softener::punctuationRules(), &Softener::commandRules()}) {
        for (const Softener::Rule& rule : *table)
            sources.append(rule.regex.patternText());
    }
    for (const Regex* regex :
         {&Softener::threatComma(), &Softener::danglingEnding(), &Softener::danglingParticle(),
          &Softener::leadingParticle(), &Softener::conditionalClause(), &Softener::requestWords(),
          &Softener::workNouns(), &Softener::leadingImperatives(), &FaithfulnessChecker::deadlinePattern(),
          &FaithfulnessChecker::dateWordPattern(), &FaithfulnessChecker::negationPattern(),
          &FaithfulnessChecker::negationExceptionPattern(), &FaithfulnessChecker::obligationPattern(),
          &FaithfulnessChecker::softNegationPattern(), &FaithfulnessChecker::criticismPattern()})
        sources.append(regex->patternText());

    QStringList pieces = hanPieces(sources);
    pieces.append({u"，"_s,     u","_s,     u"、"_s,   u"。"_s,    u"！"_s,   u"!"_s,      u"？"_s,     u"?"_s,
                   u"；"_s,     u";"_s,     u"："_s,   u":"_s,     u" "_s,    u"\u3000"_s, u"\n"_s,     u"\r\n"_s,
                   u"\t"_s,     u"？？"_s,  u"！！"_s, u"?!"_s,    u"，，"_s, u"0"_s,      u"7"_s,      u"12"_s,
                   u"3.5%"_s,   u"1,000"_s, u"١٢"_s,   u"a"_s,     u"Z"_s,    u"sb"_s,     u"SB"_s,     u"Tmd"_s,
                   u"NMSL"_s,   u"cnm"_s,   u"x_"_s,   u"@张三"_s, u"@"_s,    u"\uE000"_s, u"\uE001"_s, u"\uF8FF"_s,
                   u"\u0301"_s, u"😀"_s,     u"的话"_s, u"你们"_s,  u"这个"_s, u"方案"_s,   u"下班前"_s, u"3点前"_s});
    return pieces;
}

QStringList generatedTexts(int count)
{
    const QStringList pieces = softenerGeneratorPieces();
    std::mt19937 random(1111);
    std::uniform_int_distribution<qsizetype> pick(0, pieces.size() - 1);
    std::uniform_int_distribution<int> length(0, 7);
    // Sampled matches of the phrase rules and of the thorn lexicon, so that rules and thorns fire.
    QStringList alternatives;
    for (const Softener::Rule& rule : Softener::phraseRules()) {
        for (const auto& alternative : rule.filter.alternatives())
            alternatives.append(alternative.text.toString());
    }
    for (int target = 0; target < ThornPrefilter::kCombinedTargetCount; ++target) {
        for (const auto& alternative : ThornPrefilter::requirements()[static_cast<size_t>(target)])
            alternatives.append(alternative.text.toString());
    }
    QStringList texts;
    for (int i = 0; i < count; ++i) {
        QString text;
        for (int n = length(random); n > 0; --n)
            text += pieces[pick(random)];
        for (int n = length(random) / 3; n >= 0; --n) {
            PatternSampler sampler(random, true);
            text += sampler.sample(
                alternatives[static_cast<qsizetype>(random() % static_cast<unsigned>(alternatives.size()))]);
            for (int m = length(random) / 2; m > 0; --m)
                text += pieces[pick(random)];
        }
        texts.append(text);
    }
    return texts;
}

TEST(SoftenerDifferential, GeneratedTextsMatchReference)
{
    const QStringList texts = generatedTexts(4000);
    EXPECT_GT(expectSoftenerMatchesReference(texts, "generated"), 2000);
}

} // namespace
} // namespace wexora
