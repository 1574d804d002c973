#include "engine/FactExtraction.h"

#include "engine/TextUnits.h"

using namespace Qt::StringLiterals;

namespace wexora::FaithfulnessChecker {

const Regex& numberPattern()
{
    static const Regex regex = requireRegex(uR"(\d+(\.\d+)?%?)");
    return regex;
}

const Regex& deadlinePattern()
{
    static const Regex regex = requireRegex(
        uR"((今天|今晚|今早|明天|明早|明晚|后天|本周[一二三四五六日天]?|这周[一二三四五六日天]?|下周[一二三四五六日天]?|周[一二三四五六日天]|月底|月初|年底|\d{1,2}月\d{1,2}[日号]|\d{1,2}[日号])?(早上|上午|中午|下午|晚上)?(\d{1,2}[点:：]\d{0,2}|下班|上班|午饭|中午)?(之前|以前|前|之内|内|为止))");
    return regex;
}

const Regex& dateWordPattern()
{
    static const Regex regex = requireRegex(
        uR"(今天|今晚|今早|明天|明早|明晚|后天|本周[一二三四五六日天]?|这周[一二三四五六日天]?|下周[一二三四五六日天]?|周[一二三四五六日天末]|星期[一二三四五六日天]|月底|月初|年底|\d{1,2}月\d{1,2}[日号])");
    return regex;
}

const Regex& mentionPattern()
{
    static const Regex regex = requireRegex(uR"(@[^\s，。！？,.!?@]{1,16})");
    return regex;
}

const Regex& negationPattern()
{
    static const Regex regex = requireRegex(uR"(不|别|没|勿|禁止|无须|无需)");
    return regex;
}

const Regex& negationExceptionPattern()
{
    static const Regex regex = requireRegex(uR"(不好意思|没关系|没事|不客气|不用谢|不错|不过|差不多)");
    return regex;
}

const Regex& obligationPattern()
{
    static const Regex regex = requireRegex(uR"(必须|务必|一定要|需要|得要|请|要求)");
    return regex;
}

const Regex& aNotAPattern()
{
    static const Regex regex = requireRegex(uR"((\p{Han})[不没]\1没?)");
    return regex;
}

const QStringList& bareDeadlineSuffixes()
{
    static const QStringList suffixes{u"之前"_s, u"以前"_s, u"之内"_s, u"为止"_s};
    return suffixes;
}

const QStringList& deadlineCoreSuffixes()
{
    static const QStringList suffixes{u"之前"_s, u"以前"_s, u"之内"_s, u"为止"_s, u"前"_s, u"内"_s};
    return suffixes;
}

QStringList matchTexts(const Regex& pattern, QStringView text)
{
    QStringList texts;
    pattern.forEachMatch(text, [&](const RegexMatch& match) {
        if (match.length() > 0)
            texts.append(match.captured(text).toString());
        return true;
    });
    return texts;
}

Facts extractFacts(QStringView text)
{
    // Exception phrases go first, so an A-not-A question that only forms once one is gone is removed too.
    const QString withoutExceptions = negationExceptionPattern().replaceAll(text, u"");
    const QString stripped = aNotAPattern().replaceAll(withoutExceptions, u"");

    Facts facts;
    for (const QString& deadline : matchTexts(deadlinePattern(), text)) {
        if (text::characterCount(deadline) >= 2 && !bareDeadlineSuffixes().contains(deadline))
            facts.deadlines.append(deadline);
    }
    facts.numbers = matchTexts(numberPattern(), text);
    facts.dateWords = matchTexts(dateWordPattern(), text);
    facts.mentions = matchTexts(mentionPattern(), text);
    facts.hasNegation = negationPattern().matchesIn(stripped);
    facts.hasObligation = obligationPattern().matchesIn(text);
    return facts;
}

QString deadlineCore(QStringView expression)
{
    for (const QString& suffix : deadlineCoreSuffixes()) {
        if (expression.endsWith(suffix)) {
            if (expression.size() > suffix.size())
                return expression.chopped(suffix.size()).toString();
            break;
        }
    }
    return expression.toString();
}

} // namespace wexora::FaithfulnessChecker
