#include "engine/ThornDetector.h"
#include "support/Printers.h"

#include <gtest/gtest.h>

#include <QtCore/QString>

#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace wexora {

namespace {

using Kind = Thorn::Kind;

struct ScanCase {
    const char* name;
    QString text;
    QList<Thorn> thorns;
    QList<ToneTag> tags;
};

void PrintTo(const ScanCase& c, std::ostream* os)
{
    *os << c.name;
}

class ThornDetectorScan : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ThornDetectorScan, FindsThornsAndTags)
{
    const ScanCase& c = GetParam();
    const ThornAnalysis analysis = ThornDetector::analyze(c.text);
    EXPECT_EQ(analysis.thorns, c.thorns);
    EXPECT_EQ(analysis.tags, c.tags);
    EXPECT_EQ(ThornDetector::analyzeReference(c.text), analysis);
}

const QString kPua = QString(QChar(0xE123));

INSTANTIATE_TEST_SUITE_P(
    Examples, ThornDetectorScan,
    ::testing::Values(
        ScanCase{"empty", u""_s, {}, {}}, ScanCase{"plainReply", u"好的，收到"_s, {}, {}},
        // Allow-listed compounds hide the insult characters they contain.
        ScanCase{"allowListedRollback", u"我们回滚一下版本"_s, {}, {}},
        ScanCase{"allowListedBin", u"垃圾桶满了"_s, {}, {}},
        ScanCase{"bareRoll", u"滚"_s, {{Kind::insult, u"滚"_s}}, {ToneTag::strongDispleasure}},
        ScanCase{"bareRubbish", u"垃圾"_s, {{Kind::insult, u"垃圾"_s}}, {ToneTag::strongDispleasure}},
        // A private-use character switches masking off for the whole text.
        ScanCase{
            "privateUseDisablesMasking", u"回滚"_s + kPua, {{Kind::insult, u"滚"_s}}, {ToneTag::strongDispleasure}},
        // Latin abbreviations: any case, but not inside a longer Latin or digit run.
        ScanCase{"upperAbbreviation", u"这方案SB吧"_s, {{Kind::insult, u"SB"_s}}, {ToneTag::strongDispleasure}},
        ScanCase{"mixedCaseAbbreviation", u"Tmd又挂了"_s, {{Kind::insult, u"Tmd"_s}}, {ToneTag::strongDispleasure}},
        ScanCase{"abbreviationInsideWord", u"USB接口"_s, {}, {}},
        ScanCase{"abbreviationBeforeDigit", u"cnm1号"_s, {}, {}},
        ScanCase{"abbreviationBeforeUnderscore", u"nmsl_x"_s, {}, {}},
        // Look-arounds of the insult entry.
        ScanCase{"deadLoop", u"去死循环"_s, {}, {}}, ScanCase{"mumsWords", u"你妈妈的"_s, {}, {}},
        ScanCase{"sarcasmAndPunctuation",
                 u"你可真行！！"_s,
                 {{Kind::sarcasm, u"可真行"_s}, {Kind::harshPunctuation, u"！！"_s}},
                 {ToneTag::strongDispleasure, ToneTag::sarcastic}},
        ScanCase{"lonePunctuation", u"？？"_s, {{Kind::harshPunctuation, u"？？"_s}}, {}},
        ScanCase{"twoPunctuations",
                 u"？？！！"_s,
                 {{Kind::harshPunctuation, u"？？"_s}, {Kind::harshPunctuation, u"！！"_s}},
                 {ToneTag::strongDispleasure}},
        ScanCase{"countedRepeat", u"都第三次了"_s, {{Kind::impatience, u"都第三次了"_s}}, {ToneTag::impatient}},
        ScanCase{"countedRepeatDigit", u"都第3遍了"_s, {{Kind::impatience, u"都第3遍了"_s}}, {ToneTag::impatient}},
        ScanCase{
            "conditionalThreat", u"做不完就别干了"_s, {{Kind::threat, u"做不完就别干了"_s}}, {ToneTag::threatening}},
        ScanCase{"conditionalThreatComma",
                 u"再拖，就给我走人"_s,
                 {{Kind::threat, u"再拖，就给我走人"_s}},
                 {ToneTag::threatening}},
        // The free characters of the conditional threat also cover masked units; the fragment is cut
        // from the unmasked text.
        ScanCase{"threatSpansMaskedCompound",
                 u"做不完回滚就别干了"_s,
                 {{Kind::threat, u"做不完回滚就别干了"_s}},
                 {ToneTag::threatening}},
        ScanCase{"urgencyWithoutThorn", u"马上改"_s, {}, {}},
        ScanCase{"urgencyHigh",
                 u"马上改，别找借口"_s,
                 {{Kind::impatience, u"别找借口"_s}},
                 {ToneTag::impatient, ToneTag::highUrgency}},
        ScanCase{"urgencyPlain",
                 u"今晚改完，别找借口"_s,
                 {{Kind::impatience, u"别找借口"_s}},
                 {ToneTag::impatient, ToneTag::urging}},
        ScanCase{"urgencyHighByExclamation",
                 u"今晚改完，别找借口!"_s,
                 {{Kind::impatience, u"别找借口"_s}},
                 {ToneTag::impatient, ToneTag::highUrgency}},
        // Any thorn carries the urgency tag, even a lone harsh punctuation that has no tag of its own.
        ScanCase{"urgencyWithPunctuationOnly", u"尽快？？"_s, {{Kind::harshPunctuation, u"？？"_s}}, {ToneTag::urging}},
        // An earlier entry wins an overlap; a later entry still keeps what lies outside.
        ScanCase{"overlapEarlierEntryWins", u"你是不是傻"_s, {{Kind::insult, u"傻"_s}}, {ToneTag::strongDispleasure}},
        ScanCase{"overlapLaterEntryKeepsRest",
                 u"你是不是傻？？"_s,
                 {{Kind::insult, u"傻"_s}, {Kind::harshPunctuation, u"？？"_s}},
                 {ToneTag::strongDispleasure}},
        ScanCase{"thornsInTextOrder",
                 u"？？别找借口，垃圾"_s,
                 {{Kind::harshPunctuation, u"？？"_s}, {Kind::impatience, u"别找借口"_s}, {Kind::insult, u"垃圾"_s}},
                 {ToneTag::strongDispleasure, ToneTag::impatient}},
        ScanCase{"allTagsInOrder",
                 u"呵呵，别找借口，后果自负，必须改"_s,
                 {{Kind::sarcasm, u"呵呵"_s}, {Kind::impatience, u"别找借口"_s}, {Kind::threat, u"后果自负"_s}},
                 {ToneTag::strongDispleasure, ToneTag::impatient, ToneTag::sarcastic, ToneTag::threatening,
                  ToneTag::highUrgency}}),
    [](const ::testing::TestParamInfo<ScanCase>& param) { return std::string(param.param.name); });

QString restored(const ThornDetector::Masked& masked)
{
    QString text = masked.text;
    for (QChar& c : text) {
        const char16_t unit = c.unicode();
        if (unit >= ThornDetector::kMaskBase && unit <= ThornDetector::kMaskLast)
            c = masked.saved.at(unit - ThornDetector::kMaskBase);
    }
    return text;
}

TEST(ThornDetectorMask, ReplacesEachMatchedUnitInOrder)
{
    const QString text = u"我们回滚一下，垃圾桶满了"_s;
    const auto masked = ThornDetector::maskAllowListed(text);
    EXPECT_EQ(masked.saved, u"回滚垃圾桶"_s);
    const QString expected = u"我们"_s + QChar(0xE000) + QChar(0xE001) + u"一下，"_s + QChar(0xE002) + QChar(0xE003) +
                             QChar(0xE004) + u"满了"_s;
    EXPECT_EQ(masked.text, expected);
    EXPECT_EQ(restored(masked), text);
}

TEST(ThornDetectorMask, LeavesTextsWithPrivateUseOrNoMatchAlone)
{
    for (const QString& text : {u"回滚"_s + kPua, u"好的，收到"_s, u""_s}) {
        const auto masked = ThornDetector::maskAllowListed(text);
        EXPECT_EQ(masked.text, text);
        EXPECT_TRUE(masked.saved.isEmpty());
    }
}

TEST(ThornDetectorMask, StopsWhenThePrivateUseAreaIsFull)
{
    // 2200 three-unit compounds (6600 units): 2133 fit in the 6400 masking units, the 2134th would
    // cross U+F8FF, so it and the rest stay unmasked.
    const QString text = u"滚雪球"_s.repeated(2200) + u"回滚"_s;
    const auto masked = ThornDetector::maskAllowListed(text);
    ASSERT_EQ(masked.text.size(), text.size());
    EXPECT_EQ(masked.saved.size(), 2133 * 3);
    char16_t highest = 0;
    for (QChar c : masked.text) {
        if (c.unicode() >= ThornDetector::kMaskBase)
            highest = std::max(highest, c.unicode());
    }
    EXPECT_EQ(highest, ThornDetector::kMaskBase + 2133 * 3 - 1);
    EXPECT_EQ(masked.text.mid(2133 * 3), text.mid(2133 * 3));
    EXPECT_EQ(restored(masked), text);

    // The scan completes; each unmasked compound shows its insult character.
    const ThornAnalysis analysis = ThornDetector::analyze(text);
    EXPECT_EQ(analysis.thorns.size(), 2200 - 2133 + 1);
    for (const Thorn& thorn : analysis.thorns)
        EXPECT_EQ(thorn, (Thorn{Kind::insult, u"滚"_s}));
    EXPECT_EQ(ThornDetector::analyzeReference(text), analysis);
}

TEST(ThornDetectorLexicon, CombinedPatternCoversEveryEntryButPunctuation)
{
    const auto combined = makeRegex(ThornDetector::combinedPattern(), RegexOption::caseInsensitive);
    ASSERT_TRUE(combined.has_value());
    for (const QString& hostile : {u"垃圾"_s, u"什么破玩意"_s, u"就这？"_s, u"少废话"_s, u"呵呵"_s, u"做不完就走人"_s})
        EXPECT_TRUE(combined->matchesIn(hostile)) << hostile.toStdString();
    EXPECT_FALSE(combined->matchesIn(u"？？！！"_s));
    EXPECT_TRUE(ThornDetector::combinedPattern().endsWith(ThornDetector::conditionalThreat()));
}

TEST(ThornDetectorConcurrency, ThreadsScanningAtOnceAgree)
{
    const QStringList texts{u"你可真行！！"_s, u"我们回滚一下版本"_s, u"做不完回滚就别干了"_s, u"马上改，别找借口"_s,
                            u"这方案SB吧"_s,   u"你是不是傻？？"_s,   u"好的，收到"_s,         u"什么破方案，垃圾"_s};
    std::vector<ThornAnalysis> expected;
    for (const QString& text : texts)
        expected.push_back(ThornDetector::analyzeReference(text));

    constexpr int threadCount = 8;
    std::vector<int> mismatches(threadCount, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 200; ++round) {
                const auto i = static_cast<size_t>((round + t) % texts.size());
                if (ThornDetector::analyze(texts[static_cast<qsizetype>(i)]) != expected[i])
                    ++mismatches[static_cast<size_t>(t)];
                if (restored(ThornDetector::maskAllowListed(texts[static_cast<qsizetype>(i)])) !=
                    texts[static_cast<qsizetype>(i)])
                    ++mismatches[static_cast<size_t>(t)];
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (int t = 0; t < threadCount; ++t)
        EXPECT_EQ(mismatches[static_cast<size_t>(t)], 0) << "thread " << t;
}

TEST(ThornDetectorDeathTest, BadPatternStopsNamingFileAndLine)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The compilation and the line it reports are on one source line.
    const int line = __LINE__ + 1;
    const auto compile = [] { return requireRegex(u"脑子(进水"_s, RegexOption::caseInsensitive); };
    EXPECT_DEATH(compile(), "ThornDetectorTest\\.cpp:" + std::to_string(line) + ":");
}

} // namespace
} // namespace wexora
