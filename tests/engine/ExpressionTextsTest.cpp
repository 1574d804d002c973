// Every expression of the engine's lexicons, by name, as the text ICU compiles, pinned to
// tests/data/expression-texts.txt. The texts are built from tables of alternatives and shared pieces;
// this keeps the built texts to the exact bytes they were written with, so a change in how they are
// assembled cannot change a pattern unnoticed. A deliberate lexicon change updates the file as well.
#include "engine/FactExtraction.h"
#include "engine/FaithfulnessChecker.h"
#include "engine/SoftenerLexicons.h"
#include "engine/ThornDetector.h"
#include "support/Utf8.h"

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QString>

#include <map>
#include <string>

using namespace Qt::StringLiterals;

namespace wexora {
namespace {

std::map<std::string, QString> builtTexts()
{
    std::map<std::string, QString> texts;
    const auto& patterns = ThornDetector::patterns();
    for (size_t i = 0; i < patterns.size(); ++i)
        texts["thorn " + std::to_string(i + 1)] = patterns[i].regex.patternText();
    texts["thorn allowList"] = ThornDetector::allowList().patternText();
    texts["thorn urgency"] = ThornDetector::urgency().patternText();
    texts["thorn combinedPattern"] = ThornDetector::combinedPattern();
    texts["thorn conditionalThreat"] = ThornDetector::conditionalThreat();

    using namespace Softener;
    const struct {
        const char* name;
        const RuleTable& table;
    } tables[] = {
        {"phrase rule ", phraseRules()}, {"punctuation rule ", punctuationRules()}, {"command rule ", commandRules()}};
    for (const auto& t : tables) {
        for (size_t i = 0; i < t.table.size(); ++i)
            texts[t.name + std::to_string(i + 1)] = t.table[i].regex.patternText();
    }
    const struct {
        const char* name;
        const Regex& regex;
    } single[] = {
        {"threatComma", threatComma()},
        {"leadingInsult", leadingInsult()},
        {"trailingInsult", trailingInsult()},
        {"insultWords", insultWords()},
        {"danglingEnding", danglingEnding()},
        {"danglingParticle", danglingParticle()},
        {"leadingParticle", leadingParticle()},
        {"conditionalClause", conditionalClause()},
        {"trailingPunctuation", trailingPunctuation()},
        {"edgeSeparators", edgeSeparators()},
        {"punctuationOnly", punctuationOnly()},
        {"trailingSeparators", trailingSeparators()},
        {"requestWords", requestWords()},
        {"workNouns", workNouns()},
        {"bareTopic", bareTopic()},
        {"leadingImperatives", leadingImperatives()},
        {"leadingPunctuation", leadingPunctuation()},
        {"commaRun", commaRun()},
        {"leadingJunk", leadingJunk()},
        {"commaBeforeStop", commaBeforeStop()},
        {"trailingCommas", trailingCommas()},
        {"number", FaithfulnessChecker::numberPattern()},
        {"deadline", FaithfulnessChecker::deadlinePattern()},
        {"dateWord", FaithfulnessChecker::dateWordPattern()},
        {"mention", FaithfulnessChecker::mentionPattern()},
        {"negation", FaithfulnessChecker::negationPattern()},
        {"negationException", FaithfulnessChecker::negationExceptionPattern()},
        {"obligation", FaithfulnessChecker::obligationPattern()},
        {"aNotA", FaithfulnessChecker::aNotAPattern()},
        {"softNegation", FaithfulnessChecker::softNegationPattern()},
        {"criticism", FaithfulnessChecker::criticismPattern()},
    };
    for (const auto& s : single)
        texts[s.name] = s.regex.patternText();
    return texts;
}

// Lines of "name<TAB>text"; no text holds a tab or a line break.
std::map<std::string, QString> pinnedTexts()
{
    std::map<std::string, QString> texts;
    QFile file(QStringLiteral(WEXORA_TEST_DATA_DIR "/expression-texts.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return texts;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
        const qsizetype tab = line.indexOf(u'\t');
        if (tab > 0)
            texts[line.left(tab).toStdString()] = line.mid(tab + 1);
    }
    return texts;
}

TEST(ExpressionTexts, BuiltTextsAreThePinnedOnes)
{
    const auto built = builtTexts();
    const auto pinned = pinnedTexts();
    ASSERT_EQ(pinned.size(), built.size());
    for (const auto& [name, text] : built) {
        const auto it = pinned.find(name);
        ASSERT_NE(it, pinned.end()) << name;
        EXPECT_EQ(u8(text), u8(it->second)) << name;
    }
}

} // namespace
} // namespace wexora
