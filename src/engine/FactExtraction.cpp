#include "engine/FactExtraction.h"

#include "base/TextUnits.h"

using namespace Qt::StringLiterals;

namespace wexora::FaithfulnessChecker {

const Regex& numberPattern()
{
    static const Regex regex = numberPatternFilter().expression().compile();
    return regex;
}

const Regex& deadlinePattern()
{
    static const Regex regex = deadlinePatternFilter().expression().compile();
    return regex;
}

const Regex& dateWordPattern()
{
    static const Regex regex = dateWordPatternFilter().expression().compile();
    return regex;
}

const Regex& mentionPattern()
{
    static const Regex regex = mentionPatternFilter().expression().compile();
    return regex;
}

const Regex& negationPattern()
{
    static const Regex regex = negationPatternFilter().expression().compile();
    return regex;
}

const Regex& negationExceptionPattern()
{
    static const Regex regex = negationExceptionPatternFilter().expression().compile();
    return regex;
}

const Regex& obligationPattern()
{
    static const Regex regex = obligationPatternFilter().expression().compile();
    return regex;
}

const Regex& aNotAPattern()
{
    static const Regex regex = aNotAPatternFilter().expression().compile();
    return regex;
}

// Each lexicon written as the table of its top-level alternatives with what their matches must
// contain; the expressions above are compiled from these tables.

const LiteralFilter& numberPatternFilter()
{
    static const LiteralFilter filter{
        {u"\\d+(\\.\\d+)?%?", {u"\\d"}},
    };
    return filter;
}

const LiteralFilter& deadlinePatternFilter()
{
    static const LiteralFilter filter{
        {u"(今天|今晚|今早|明天|明早|明晚|后天|本周[一二三四五六日天]?|这周[一二三四五六日天]?|下周[一二三四五六日天]?|周[一二三四五六日天]|月底|月初|年底|\\d{1,2}月\\d{1,2}[日号]|\\d{1,2}[日号])?(早上|上午|中午|下午|晚上)?(\\d{1,2}[点:：]\\d{0,2}|下班|上班|午饭|中午)?(之前|以前|前|之内|内|为止)",
         {u"前内止"}},
    };
    return filter;
}

const LiteralFilter& dateWordPatternFilter()
{
    static const LiteralFilter filter{
        {u"今天", {u"今", u"天"}},
        {u"今晚", {u"今", u"晚"}},
        {u"今早", {u"今", u"早"}},
        {u"明天", {u"明", u"天"}},
        {u"明早", {u"明", u"早"}},
        {u"明晚", {u"明", u"晚"}},
        {u"后天", {u"后", u"天"}},
        {u"本周[一二三四五六日天]?", {u"本", u"周"}},
        {u"这周[一二三四五六日天]?", {u"这", u"周"}},
        {u"下周[一二三四五六日天]?", {u"下", u"周"}},
        {u"周[一二三四五六日天末]", {u"周", u"一二三四五六日天末"}},
        {u"星期[一二三四五六日天]", {u"星", u"期", u"一二三四五六日天"}},
        {u"月底", {u"月", u"底"}},
        {u"月初", {u"月", u"初"}},
        {u"年底", {u"年", u"底"}},
        {u"\\d{1,2}月\\d{1,2}[日号]", {u"\\d", u"月", u"日号"}},
    };
    return filter;
}

const LiteralFilter& mentionPatternFilter()
{
    static const LiteralFilter filter{
        {u"@[^\\s，。！？,.!?@]{1,16}", {u"@"}},
    };
    return filter;
}

const LiteralFilter& negationPatternFilter()
{
    static const LiteralFilter filter{
        {u"不", {u"不"}},          {u"别", {u"别"}},          {u"没", {u"没"}},          {u"勿", {u"勿"}},
        {u"禁止", {u"禁", u"止"}}, {u"无须", {u"无", u"须"}}, {u"无需", {u"无", u"需"}},
    };
    return filter;
}

const LiteralFilter& negationExceptionPatternFilter()
{
    static const LiteralFilter filter{
        {u"不好意思", {u"不", u"好", u"意", u"思"}},
        {u"没关系", {u"没", u"关", u"系"}},
        {u"没事", {u"没", u"事"}},
        {u"不客气", {u"不", u"客", u"气"}},
        {u"不用谢", {u"不", u"用", u"谢"}},
        {u"不错", {u"不", u"错"}},
        {u"不过", {u"不", u"过"}},
        {u"差不多", {u"差", u"不", u"多"}},
    };
    return filter;
}

const LiteralFilter& obligationPatternFilter()
{
    static const LiteralFilter filter{
        {u"必须", {u"必", u"须"}}, {u"务必", {u"务", u"必"}}, {u"一定要", {u"一", u"定", u"要"}},
        {u"需要", {u"需", u"要"}}, {u"得要", {u"得", u"要"}}, {u"请", {u"请"}},
        {u"要求", {u"要", u"求"}},
    };
    return filter;
}

const LiteralFilter& aNotAPatternFilter()
{
    static const LiteralFilter filter{
        {u"(\\p{Han})[不没]\\1没?", {u"不没"}},
    };
    return filter;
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

QStringList matchTexts(const Regex& pattern, const LiteralFilter& filter, QStringView text,
                       const TextPresence& presence)
{
    return filter.mayMatch(presence) ? matchTexts(pattern, text) : QStringList{};
}

Facts extractFacts(QStringView text)
{
    return extractFacts(text, TextPresence::of(text));
}

Facts extractFacts(QStringView text, const TextPresence& presence)
{
    // Exception phrases go first, so an A-not-A question that only forms once one is gone is removed too.
    // Both only delete, so the marks of the text cover what is left.
    const QString withoutExceptions =
        negationExceptionPatternFilter().replaceAll(negationExceptionPattern(), text, u"", presence);
    const QString stripped = aNotAPatternFilter().replaceAll(aNotAPattern(), withoutExceptions, u"", presence);

    Facts facts;
    for (const QString& deadline : matchTexts(deadlinePattern(), deadlinePatternFilter(), text, presence)) {
        if (wexora::text::characterCount(deadline) >= 2 && !bareDeadlineSuffixes().contains(deadline))
            facts.deadlines.append(deadline);
    }
    facts.numbers = matchTexts(numberPattern(), numberPatternFilter(), text, presence);
    facts.dateWords = matchTexts(dateWordPattern(), dateWordPatternFilter(), text, presence);
    facts.mentions = matchTexts(mentionPattern(), mentionPatternFilter(), text, presence);
    facts.hasNegation = negationPatternFilter().matchesIn(negationPattern(), stripped, presence);
    facts.hasObligation = obligationPatternFilter().matchesIn(obligationPattern(), text, presence);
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
