// The hand-written requirements behind the softener's skipped searches, and the pieces the shortcuts
// stand on: the character marks, the reduced insult expressions and the quick character counts.
#include "engine/LiteralFilter.h"
#include "PatternSampler.h"
#include "base/TextUnits.h"
#include "engine/FactExtraction.h"
#include "engine/FaithfulnessChecker.h"
#include "engine/ReferenceMode.h"
#include "engine/SoftenerLexicons.h"
#include "engine/TextPresence.h"
#include "engine/ThornDetector.h"
#include "engine/ThornPrefilter.h"
#include "support/CsvLastColumn.h"
#include "support/Utf8.h"

#include <gtest/gtest.h>

#include <QtCore/QStringList>

#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

namespace wexora {
namespace {

struct Filtered {
    std::string name;
    const Regex* regex;
    const LiteralFilter* filter;
    // The filter speaks of non-empty matches only (the expression also matches empty).
    bool nonEmptyOnly = false;
};

std::vector<Filtered> filteredExpressions()
{
    std::vector<Filtered> all;
    const struct {
        const char* name;
        const Softener::RuleTable& table;
    } tables[] = {{"phrase rule ", Softener::phraseRules()},
                  {"punctuation rule ", Softener::punctuationRules()},
                  {"command rule ", Softener::commandRules()}};
    for (const auto& t : tables) {
        for (size_t i = 0; i < t.table.size(); ++i)
            all.push_back({t.name + std::to_string(i + 1), &t.table[i].regex, &t.table[i].filter});
    }
    using namespace Softener;
    all.push_back({"threatComma", &threatComma(), &threatCommaFilter()});
    all.push_back({"danglingEnding", &danglingEnding(), &danglingEndingFilter()});
    all.push_back({"danglingParticle", &danglingParticle(), &danglingParticleFilter()});
    all.push_back({"leadingParticle", &leadingParticle(), &leadingParticleFilter()});
    all.push_back({"conditionalClause", &conditionalClause(), &conditionalClauseFilter()});
    all.push_back({"trailingPunctuation", &trailingPunctuation(), &trailingPunctuationRunFilter(), true});
    all.push_back({"edgeSeparators", &edgeSeparators(), &edgeSeparatorsFilter()});
    all.push_back({"punctuationOnly", &punctuationOnly(), &punctuationOnlyFilter()});
    all.push_back({"trailingSeparators", &trailingSeparators(), &trailingSeparatorsFilter()});
    all.push_back({"requestWords", &requestWords(), &requestWordsFilter()});
    all.push_back({"workNouns", &workNouns(), &workNounsFilter()});
    all.push_back({"bareTopic", &bareTopic(), &bareTopicFilter()});
    all.push_back({"leadingImperatives", &leadingImperatives(), &leadingImperativesFilter()});
    all.push_back({"leadingPunctuation", &leadingPunctuation(), &leadingPunctuationFilter()});
    all.push_back({"commaRun", &commaRun(), &commaRunFilter()});
    all.push_back({"leadingJunk", &leadingJunk(), &leadingJunkFilter()});
    all.push_back({"commaBeforeStop", &commaBeforeStop(), &commaBeforeStopFilter()});
    all.push_back({"trailingCommas", &trailingCommas(), &trailingCommasFilter()});
    using namespace FaithfulnessChecker;
    all.push_back({"number", &numberPattern(), &numberPatternFilter()});
    all.push_back({"deadline", &deadlinePattern(), &deadlinePatternFilter()});
    all.push_back({"dateWord", &dateWordPattern(), &dateWordPatternFilter()});
    all.push_back({"mention", &mentionPattern(), &mentionPatternFilter()});
    all.push_back({"negation", &negationPattern(), &negationPatternFilter()});
    all.push_back({"negationException", &negationExceptionPattern(), &negationExceptionPatternFilter()});
    all.push_back({"obligation", &obligationPattern(), &obligationPatternFilter()});
    all.push_back({"aNotA", &aNotAPattern(), &aNotAPatternFilter()});
    all.push_back({"softNegation", &softNegationPattern(), &softNegationPatternFilter()});
    all.push_back({"criticism", &criticismPattern(), &criticismPatternFilter()});
    return all;
}

bool hasNonEmptyMatch(const Regex& regex, QStringView text)
{
    bool found = false;
    regex.forEachMatch(text, [&](const RegexMatch& match) {
        found = match.length() > 0;
        return !found;
    });
    return found;
}

TEST(LiteralFilterTable, AlternativesSpellTheExpressions)
{
    for (const Filtered& f : filteredExpressions()) {
        SCOPED_TRACE(f.name);
        ASSERT_FALSE(f.filter->alternatives().empty());
        QStringList texts;
        for (const LiteralFilter::Alternative& alternative : f.filter->alternatives()) {
            const QString text = alternative.text.toString();
            texts.append(text);
            // A whole top-level branch compiles on its own; a cut inside a group or class would not.
            EXPECT_TRUE(makeRegex(text, f.regex->option()).has_value()) << u8(text);
            EXPECT_FALSE(alternative.clauses.empty()) << u8(text);
            for (QStringView clause : alternative.clauses) {
                EXPECT_FALSE(clause.isEmpty()) << u8(text);
                // Every required unit (or class escape) occurs in the alternative itself.
                for (qsizetype i = 0; i < clause.size(); ++i) {
                    if (clause[i] == u'\\' && i + 1 < clause.size()) {
                        EXPECT_TRUE(text.contains(clause.mid(i, 2))) << u8(text) << " lacks " << u8(clause.mid(i, 2));
                        ++i;
                        continue;
                    }
                    EXPECT_TRUE(text.contains(clause[i])) << u8(text) << " lacks " << u8(clause.mid(i, 1));
                }
            }
        }
        EXPECT_EQ(u8(texts.join(u'|')), u8(f.regex->patternText()));
    }
}

// Texts from the corpus, its sentences, and random samples of every alternative in random context.
QStringList probeTexts()
{
    QStringList texts;
    const auto corpus = csvLastColumn(QStringLiteral(WEXORA_TEST_DATA_DIR "/cold/test.csv"));
    if (corpus) {
        for (qsizetype i = 0; i < corpus->size(); i += 3)
            texts.append((*corpus)[i]);
    }
    // Matches of the expressions whose look-aheads the sampler leaves out.
    texts.append({u"垃圾方案"_s, u"狗屁代码"_s, u"傻逼需求吧"_s, u"不改完你就给我滚"_s, u"再拖就走人。"_s,
                  u"没做完的话你们就别来了！"_s, u"必须给我重新做"_s, u"一定要给我交"_s, u"不改完，就别来了"_s,
                  u"没做完，你们就给我滚蛋"_s, u"再出错,后果自负"_s});
    std::mt19937 random(2024);
    const QStringList context{u""_s,  u"的"_s, u"你"_s, u"，"_s, u"。"_s, u"？"_s,
                              u"a"_s, u"Z"_s,  u"7"_s,  u" "_s,  u"\n"_s};
    std::uniform_int_distribution<qsizetype> pickContext(0, context.size() - 1);
    for (const Filtered& f : filteredExpressions()) {
        for (const LiteralFilter::Alternative& alternative : f.filter->alternatives()) {
            for (int n = 0; n < 60; ++n) {
                PatternSampler sampler(random, f.regex->option() == RegexOption::caseInsensitive);
                const QString sample = sampler.sample(alternative.text);
                // Anchored alternatives need their sample at an edge half the time.
                texts.append(n % 2 ? sample : context[pickContext(random)] + sample + context[pickContext(random)]);
            }
        }
    }
    return texts;
}

// The soundness of every requirement: whenever ICU finds a match, the filter lets the text through.
TEST(LiteralFilterTable, EveryMatchedTextPassesItsFilter)
{
    const QStringList texts = probeTexts();
    for (const Filtered& f : filteredExpressions()) {
        int matched = 0;
        int failures = 0;
        for (const QString& text : texts) {
            const bool matches = f.nonEmptyOnly ? hasNonEmptyMatch(*f.regex, text) : f.regex->matchesIn(text);
            if (!matches)
                continue;
            ++matched;
            if (!f.filter->mayMatch(TextPresence(text)) && ++failures <= 3)
                ADD_FAILURE() << f.name << " is ruled out for \"" << u8(text) << "\", which it matches";
        }
        // The samples must reach the expression, or the test proves nothing about it.
        EXPECT_GT(matched, 0) << f.name;
    }
}

TEST(LiteralFilter, RulesOutOnlyTextsMissingAClause)
{
    const LiteralFilter filter{{u"别跟我解释", {u"别", u"解"}}, {u"\\d+次", {u"\\d", u"次"}}, {u"[ ，]+", {u"\\s，"}}};
    const struct {
        const char16_t* text;
        bool mayMatch;
    } cases[] = {
        {u"别解", true}, {u"别", false}, {u"解释", false}, {u"第3次", true},  {u"第三次", false}, {u"٣次", true},
        {u"3遍", false}, {u"a b", true}, {u"，", true},    {u"\u3000", true}, {u"abc", false},    {u"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(filter.mayMatch(TextPresence(QString::fromUtf16(c.text))), c.mayMatch)
            << u8(QString::fromUtf16(c.text));
    // An empty filter, and every filter in reference mode, lets everything through.
    EXPECT_TRUE(LiteralFilter().mayMatch(TextPresence(u"x")));
    ReferenceMode::Scope reference;
    EXPECT_TRUE(filter.mayMatch(TextPresence(u"abc")));
}

TEST(ReferenceMode, ScopesNestAndStayOnTheirThread)
{
    EXPECT_FALSE(ReferenceMode::active());
    {
        ReferenceMode::Scope outer;
        EXPECT_TRUE(ReferenceMode::active());
        {
            ReferenceMode::Scope inner;
            EXPECT_TRUE(ReferenceMode::active());
        }
        EXPECT_TRUE(ReferenceMode::active());
        bool elsewhere = true;
        std::thread([&] { elsewhere = ReferenceMode::active(); }).join();
        EXPECT_FALSE(elsewhere);
    }
    EXPECT_FALSE(ReferenceMode::active());
}

// The class marks must cover everything \d and \s match, unit by unit over the whole BMP.
TEST(TextPresence, ClassMarksCoverEveryUnitTheEngineMatches)
{
    const Regex digit = requireRegex(u"\\d");
    const Regex space = requireRegex(u"\\s");
    int digits = 0;
    int spaces = 0;
    for (char32_t u = 0; u < 0x10000; ++u) {
        const QChar unit(static_cast<char16_t>(u));
        const QStringView text(&unit, 1);
        const TextPresence presence(text);
        if (digit.matchesIn(text)) {
            ++digits;
            EXPECT_TRUE(presence.digit()) << "U+" << std::hex << static_cast<unsigned>(u);
        }
        if (space.matchesIn(text)) {
            ++spaces;
            EXPECT_TRUE(presence.space()) << "U+" << std::hex << static_cast<unsigned>(u);
        }
        EXPECT_EQ(presence.privateUse(), u >= 0xE000 && u <= 0xF8FF);
    }
    EXPECT_GT(digits, 300);
    EXPECT_GT(spaces, 20);
    // Supplementary digits (here U+1D7CE MATHEMATICAL BOLD DIGIT ZERO) are covered through their surrogates.
    const QString boldZero = QString::fromUcs4(U"\U0001D7CE");
    ASSERT_TRUE(digit.matchesIn(boldZero));
    EXPECT_TRUE(TextPresence(boldZero).digit());
    EXPECT_FALSE(TextPresence(u"abc，。").digit());
    EXPECT_FALSE(TextPresence(u"abc，。").space());
}

TEST(TextPresence, MarksGrowAndListTheirUnits)
{
    TextPresence presence(u"b\u4E2D");
    presence.mark(u"a\uFFFF");
    for (char16_t unit : {u'a', u'b', u'\u4E2D', u'\uFFFF'})
        EXPECT_TRUE(presence.has(unit));
    for (char16_t unit : {u'c', u'\u4E2E', u'\0', u'\uE000'})
        EXPECT_FALSE(presence.has(unit));
    QString listed;
    presence.forEachWord([&](size_t word, quint64 bits) {
        for (int b = 0; b < 64; ++b) {
            if ((bits >> b) & 1)
                listed += QChar(static_cast<char16_t>(word * 64 + static_cast<size_t>(b)));
        }
    });
    EXPECT_EQ(u8(listed), u8(u"ab\u4E2D\uFFFF"));
}

// The one-pass evaluation of every target must agree with the per-target one.
TEST(ThornPrefilterTable, AllTargetsAtOnceMatchOneByOne)
{
    const ThornPrefilter& prefilter = ThornPrefilter::instance();
    QStringList texts = probeTexts();
    texts.append({u"sb"_s, u"ſB"_s, u"滚"_s, u"你们这帮废物"_s, u""_s});
    for (const QString& text : texts) {
        const TextPresence presence(text);
        const auto all = prefilter.possibleAll(presence);
        for (int target = 0; target < ThornPrefilter::kTargetCount; ++target)
            ASSERT_EQ(all[static_cast<size_t>(target)], prefilter.possible(target, presence))
                << u8(text) << " target " << target;
    }
}

// The insult expressions embed the combined pattern exactly as their reductions are built.
TEST(InsultExpressions, FramesSpellTheFullExpressions)
{
    const QString combined = ThornDetector::combinedPattern();
    EXPECT_EQ(u8(Softener::leadingInsult().patternText()),
              u8(Softener::leadingInsultFrame().before + u"(?:"_s + combined + u")"_s +
                 Softener::leadingInsultFrame().after));
    EXPECT_EQ(u8(Softener::trailingInsult().patternText()),
              u8(Softener::trailingInsultFrame().before + u"(?:"_s + combined + u")"_s +
                 Softener::trailingInsultFrame().after));
    EXPECT_EQ(u8(Softener::insultWords().patternText()), u8(combined));
    QStringList alternatives;
    for (int target = 0; target < ThornPrefilter::kCombinedTargetCount; ++target) {
        for (const auto& alternative : ThornPrefilter::requirements()[static_cast<size_t>(target)])
            alternatives.append(alternative.text.toString());
    }
    EXPECT_EQ(u8(alternatives.join(u'|')), u8(combined));
}

// Each reduced insult expression removes exactly what the full one removes.
TEST(InsultExpressions, ReducedExpressionsReplaceLikeTheFullOnes)
{
    QStringList texts = probeTexts();
    std::mt19937 random(77);
    for (int n = 0; n < 3000; ++n) {
        const int target = static_cast<int>(random() % ThornPrefilter::kCombinedTargetCount);
        const auto& alternatives = ThornPrefilter::requirements()[static_cast<size_t>(target)];
        PatternSampler sampler(random, true);
        const QStringList frame{u""_s, u"你们"_s, u"这个"_s, u"您这种"_s, u"，"_s};
        const QStringList tail{u""_s, u"吧"_s, u"了吧"_s, u"的"_s, u"啊！"_s, u"。"_s};
        texts.append(frame[static_cast<qsizetype>(random() % 5)] +
                     sampler.sample(alternatives[random() % alternatives.size()].text) +
                     tail[static_cast<qsizetype>(random() % 6)]);
    }
    int reduced = 0;
    int ruledOut = 0;
    const struct {
        const char* name;
        const Regex& full;
        std::optional<Regex> (*forMarks)(const TextPresence&);
    } expressions[] = {{"leading", Softener::leadingInsult(), &Softener::leadingInsultFor},
                       {"trailing", Softener::trailingInsult(), &Softener::trailingInsultFor},
                       {"words", Softener::insultWords(), &Softener::insultWordsFor}};
    for (const QString& text : texts) {
        const TextPresence presence(text);
        for (const auto& e : expressions) {
            const std::optional<Regex> regex = e.forMarks(presence);
            const QString expected = e.full.replaceAll(text, u"");
            if (!regex) {
                ++ruledOut;
                EXPECT_EQ(u8(expected), u8(text)) << e.name;
                continue;
            }
            reduced += regex->patternText() != e.full.patternText() ? 1 : 0;
            EXPECT_EQ(u8(regex->replaceAll(text, u"")), u8(expected)) << e.name << ": " << u8(text);
        }
    }
    EXPECT_GT(reduced, 1000);
    EXPECT_GT(ruledOut, 100);
    // In reference mode the full expressions serve.
    ReferenceMode::Scope reference;
    const std::optional<Regex> full = Softener::trailingInsultFor(TextPresence(u"好的"));
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(u8(full->patternText()), u8(Softener::trailingInsult().patternText()));
}

// The quick character counts agree with the break iterator, on texts that take the quick path and
// on texts next to every kind of unit that joins characters.
TEST(TextUnitsQuickPath, AgreesWithTheBreakIterator)
{
    QStringList texts = probeTexts();
    texts.append({u""_s, u"a"_s, u"\r\n"_s, u"a\r\nb"_s, u"e\u0301"_s, u"。\u0301"_s, u"👍🏽"_s, u"🇨🇳"_s,
                  u"\u1100\u1161"_s, u"\u0915\u094D\u0937"_s, u"a\u200Db"_s, u"\u0600a"_s, u"中文，测试！"_s});
    // Lone surrogates.
    texts.append(QString(QChar(char16_t(0xD83D))));
    texts.append(u"x"_s + QChar(char16_t(0xDC00)));
    for (char32_t u = 0; u < 0x10000; u += 7) {
        const QChar unit(static_cast<char16_t>(u));
        texts.append(u"中"_s + unit + unit + u"。"_s);
    }
    int quick = 0;
    for (const QString& text : texts) {
        quick += text::unitsAreCharacters(text) ? 1 : 0;
        const auto reference = text::breakIteratorBoundaries(text);
        ASSERT_EQ(text::characterBoundaries(text), reference) << u8(text);
        ASSERT_EQ(text::characterCount(text), static_cast<qsizetype>(reference.size()) - 1) << u8(text);
        const qsizetype lastStart = reference.size() > 1 ? reference[reference.size() - 2] : 0;
        ASSERT_EQ(u8(text::suffixCharacters(text, 1)), u8(text.mid(lastStart))) << u8(text);
        ASSERT_EQ(u8(text::prefixCharacters(text, 1)), u8(text.left(reference.size() > 1 ? reference[1] : 0)))
            << u8(text);
    }
    EXPECT_GT(quick, texts.size() / 2);
    EXPECT_FALSE(text::unitsAreCharacters(u"e\u0301"));
    EXPECT_FALSE(text::unitsAreCharacters(u"a\r\nb"));
}

} // namespace
} // namespace wexora
