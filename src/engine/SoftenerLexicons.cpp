#include "engine/SoftenerLexicons.h"

#include "engine/ThornDetector.h"
#include "engine/ThornLexicon.h"
#include "engine/ThornPrefilter.h"

#include <QtCore/QString>

using namespace Qt::StringLiterals;

namespace wexora::Softener {

namespace {

// Texts shared by several patterns; spliced in verbatim, never compiled on their own. The things a
// sender disparages come from the thorn lexicon (ThornLexicon::disparagedNouns).

// One character that ends neither a clause nor a sentence.
QString clauseChar()
{
    return u"[^，,。！？!?；;\\n]"_s;
}
// A run of closing punctuation.
QString endPunctuation()
{
    return u"[，,。！？!?；;]*"_s;
}
// Ways of firing or chasing someone off.
QString dismissals()
{
    return u"卷铺盖(?:滚蛋|走人)?|滚蛋|滚(?:出去|回家)?|开了你|开除你|炒了你"_s;
}
// The optional address and demonstrative before an insult.
QString insultAddress()
{
    return u"(?:你们?|您)?(?:这个?|那个?|这帮|那帮|这群|那群|这些|那些|这种|个)?"_s;
}
// Filth a disparaged thing is called.
QString filth()
{
    return u"垃圾|狗屎|屎|破烂"_s;
}
// What an order after 给我 asks for.
QString orderedActs()
{
    return u"重新|再|交|提交|发|改|做|弄|写|出|补"_s;
}
// The work a request is about, as the work-noun expression lists it.
const QString& workItems()
{
    return workNounsFilter().expression().text();
}

// A row compiled from its table, which is its filter as well.
Rule rule(LiteralFilter written, const QString& replacement)
{
    Regex regex = written.expression().compile();
    return Rule{std::move(regex), replacement, std::move(written)};
}

// Cache slots of the reduced insult expressions.
enum EmbeddedSlot { leadingSlot, trailingSlot, wordsSlot };

} // namespace

// Rules 3 and 4 look ahead so the target noun stays; rule 5 is anchored at the end and rules 20
// and 21 at both ends, so they only fire on a clause or sentence that ends there. The lazy "{2,}?"
// keeps 的话, 就是, 你, 我 and 就给我 out of the first group.
const RuleTable& phraseRules()
{
    static const RuleTable table{
        rule({{u"什么破([\\p{Han}]{0,4})", {u"什", u"么", u"破"}}}, u"什么$1"_s), // 1
        rule({ThornLexicon::brokenThing()}, u"$1"_s),                             // 2
        rule({{u"(?:垃圾|狗屁|傻逼)(?="_s + ThornLexicon::disparagedNouns() + u")"_s, {u"垃狗傻", u"圾屁逼"}}},
             u""_s), // 3
        rule({{u"([这那])坨(?:"_s + filth() + u")?(?="_s + ThornLexicon::disparagedNouns() + u")"_s, {u"这那", u"坨"}}},
             u"$1个"_s), // 4
        rule({{u"(\\p{Han})(?:就|才|只)?憋出来?[这那一](?:坨|堆|点|个|些|种)?(?:"_s + filth() + u"|"_s +
                   ThornLexicon::disparagedNouns() + u")?("_s + endPunctuation() + u")$"_s,
               {u"憋", u"出", u"这那一"}}},
             u"$1就这样$2"_s),                                         // 5
        rule({{u"就这[？?]", {u"就", u"这", u"？?"}}}, u"就这样？"_s), // 6
        rule(
            {
                {u"别跟我解释", {u"别", u"跟", u"我", u"解", u"释"}},
                {u"不要(?:跟我)?解释", {u"不", u"要", u"解", u"释"}},
            },
            u"不用解释"_s), // 7
        rule(
            {
                {u"别给我找借口", {u"别", u"给", u"我", u"找", u"借", u"口"}},
                {u"别找借口", {u"别", u"找", u"借", u"口"}},
            },
            u"不用找理由"_s), // 8
        rule({{u"我不想听(?:你的?)?(?:解释|借口|理由)", {u"我", u"不", u"想", u"听", u"解借理"}}},
             u"不用找理由"_s),                                                // 9
        rule({{u"我不想听", {u"我", u"不", u"想", u"听"}}}, u"不用再说了"_s), // 10
        rule({{u"少废话", {u"少", u"废", u"话"}}}, u"简单说"_s),              // 11
        rule({{u"我?不想再说第[二两三]遍了?", {u"不", u"想", u"再", u"说", u"第", u"二两三", u"遍"}}},
             u"不再重复"_s), // 12
        rule(
            {
                {u"别磨叽", {u"别", u"磨", u"叽"}},
                {u"别墨迹", {u"别", u"墨", u"迹"}},
            },
            u"请不要拖延"_s), // 13
        rule(
            {
                {u"你妈的", {u"你", u"妈", u"的"}},
                {u"他妈的?", {u"他", u"妈"}},
                {u"妈的", {u"妈", u"的"}},
                {u"卧槽", {u"卧", u"槽"}},
                {u"呵呵", {u"呵"}},
                {u"(?<![A-Za-z0-9_])(?:[tT][mM][dD]|[nN][mM][sS][lL]|[cC][nN][mM])(?![A-Za-z0-9_])",
                 {u"tTnNcC", u"mMnN"}},
            },
            u""_s), // 14
        rule({{u"你们?能不能靠谱(?:一?点)?[？?]*", {u"你", u"能", u"不", u"靠", u"谱"}}},
             u"希望更稳妥一些。"_s), // 15
        rule({{u"这?都第([一二三四五六七八九十两\\d]+)([次遍])了", {u"都", u"第", u"次遍", u"了"}}},
             u"这已经是第$1$2了"_s),                                                              // 16
        rule({{u"说了多少[次遍](?:了)?", {u"说", u"了", u"多", u"少", u"次遍"}}}, u"之前提过"_s), // 17
        rule({{u"别再拖了?", {u"别", u"再", u"拖"}}}, u"请不要再延后"_s),                         // 18
        rule({{u"你是不是没(看|听|读)([\\p{Han}]{0,6})[？?]*", {u"你", u"是", u"不", u"没", u"看听读"}}},
             u"请再$1一下$2，"_s), // 19
        rule({{u"^(?="_s + clauseChar() + u"*(?:不|没|再|如果|要是|若))(?!"_s + clauseChar() + u"*不想干)("_s +
                   clauseChar() + u"{2,}?)(?:的话)?(?:你们?|我)?(?:就给我|就|给我)(?:"_s + dismissals() +
                   u"|走人|别(?:来|干)了)("_s + endPunctuation() + u")$"_s,
               {u"就给", u"卷滚开炒走别"}}},
             u"$1可能会影响你的工作$2"_s), // 20
        rule({{u"^("_s + clauseChar() + u"{2,}?)(?:的话|就是?)?后果自负("_s + endPunctuation() + u")$"_s,
               {u"后", u"果", u"自", u"负"}}},
             u"$1可能会有后果$2"_s), // 21
    };
    return table;
}

const RuleTable& punctuationRules()
{
    static const RuleTable table{
        rule(
            {
                {u"[？?]{2,}", {u"？?"}},
                {u"[？?][！!]", {u"？?", u"！!"}},
                {u"[！!][？?]", {u"！!", u"？?"}},
            },
            u"？"_s),                           // 1
        rule({{u"[！!]+", {u"！!"}}}, u"。"_s), // 2
    };
    return table;
}

// Row 7 runs after row 6 so that 马上改 ends as 尽快修改.
const RuleTable& commandRules()
{
    static const RuleTable table{
        rule({{u"(必须|一定要)给我(?="_s + orderedActs() + u")"_s, {u"必要", u"给", u"我"}}}, u"请"_s), // 1
        rule({{u"(必须|一定要)给我", {u"必要", u"给", u"我"}}}, u"请给我"_s),                           // 2
        rule({{u"把([^，。？！]{1,12})给我", {u"把", u"给", u"我"}}}, u"把$1发我"_s),                   // 3
        rule({{u"给我(?="_s + orderedActs() + u")"_s, {u"给", u"我"}}}, u""_s),                         // 4
        rule({{u"必须", {u"必", u"须"}}}, u"需要"_s),                                                   // 5
        rule(
            {
                {u"赶紧", {u"赶", u"紧"}},
                {u"马上", {u"马", u"上"}},
                {u"立刻", {u"立", u"刻"}},
            },
            u"尽快"_s),                                            // 6
        rule({{u"尽快改", {u"尽", u"快", u"改"}}}, u"尽快修改"_s), // 7
    };
    return table;
}

const Regex& threatComma()
{
    static const Regex regex = threatCommaFilter().expression().compile();
    return regex;
}

const InsultFrame& leadingInsultFrame()
{
    static const InsultFrame frame{u"^"_s + insultAddress(), u"(?:了吧|吧|吗|啊|呀|呢|的)?"_s};
    return frame;
}

const InsultFrame& trailingInsultFrame()
{
    static const InsultFrame frame{insultAddress(), u"(?:了吧|吧|吗|啊|呀|呢)?$"_s};
    return frame;
}

const Regex& leadingInsult()
{
    static const Regex regex = requireRegex(leadingInsultFrame().before + u"(?:"_s + ThornDetector::combinedPattern() +
                                                u")"_s + leadingInsultFrame().after,
                                            RegexOption::caseInsensitive);
    return regex;
}

const Regex& trailingInsult()
{
    static const Regex regex = requireRegex(trailingInsultFrame().before + u"(?:"_s + ThornDetector::combinedPattern() +
                                                u")"_s + trailingInsultFrame().after,
                                            RegexOption::caseInsensitive);
    return regex;
}

const Regex& insultWords()
{
    static const Regex regex = requireRegex(ThornDetector::combinedPattern(), RegexOption::caseInsensitive);
    return regex;
}

std::optional<Regex> leadingInsultFor(const TextPresence& presence)
{
    const InsultFrame& frame = leadingInsultFrame();
    return ThornPrefilter::instance().embedded(leadingSlot, leadingInsult(), frame.before, frame.after, presence);
}

std::optional<Regex> trailingInsultFor(const TextPresence& presence)
{
    const InsultFrame& frame = trailingInsultFrame();
    return ThornPrefilter::instance().embedded(trailingSlot, trailingInsult(), frame.before, frame.after, presence);
}

std::optional<Regex> insultWordsFor(const TextPresence& presence)
{
    return ThornPrefilter::instance().embedded(wordsSlot, insultWords(), {}, {}, presence);
}

const Regex& danglingEnding()
{
    static const Regex regex = danglingEndingFilter().expression().compile();
    return regex;
}

const Regex& danglingParticle()
{
    static const Regex regex = danglingParticleFilter().expression().compile();
    return regex;
}

const Regex& leadingParticle()
{
    static const Regex regex = leadingParticleFilter().expression().compile();
    return regex;
}

const Regex& conditionalClause()
{
    static const Regex regex = conditionalClauseFilter().expression().compile();
    return regex;
}

const Regex& trailingPunctuation()
{
    static const Regex regex = trailingPunctuationRunFilter().expression().compile();
    return regex;
}

const Regex& edgeSeparators()
{
    static const Regex regex = edgeSeparatorsFilter().expression().compile();
    return regex;
}

const Regex& punctuationOnly()
{
    static const Regex regex = punctuationOnlyFilter().expression().compile();
    return regex;
}

const Regex& trailingSeparators()
{
    static const Regex regex = trailingSeparatorsFilter().expression().compile();
    return regex;
}

const Regex& requestWords()
{
    static const Regex regex = requestWordsFilter().expression().compile();
    return regex;
}

const Regex& workNouns()
{
    static const Regex regex = workNounsFilter().expression().compile();
    return regex;
}

const Regex& bareTopic()
{
    static const Regex regex = bareTopicFilter().expression().compile();
    return regex;
}

const Regex& leadingImperatives()
{
    static const Regex regex = leadingImperativesFilter().expression().compile();
    return regex;
}

const Regex& leadingPunctuation()
{
    static const Regex regex = leadingPunctuationFilter().expression().compile();
    return regex;
}

const Regex& commaRun()
{
    static const Regex regex = commaRunFilter().expression().compile();
    return regex;
}

const Regex& leadingJunk()
{
    static const Regex regex = leadingJunkFilter().expression().compile();
    return regex;
}

const Regex& commaBeforeStop()
{
    static const Regex regex = commaBeforeStopFilter().expression().compile();
    return regex;
}

const Regex& trailingCommas()
{
    static const Regex regex = trailingCommasFilter().expression().compile();
    return regex;
}

// The single expressions, each written as the table of its top-level alternatives with what their
// matches must contain; the expressions above are compiled from these tables.

const LiteralFilter& threatCommaFilter()
{
    static const LiteralFilter filter{
        {u"([不没再]"_s + clauseChar() + u"*)[，,](?=(?:你们?|我)?(?:(?:就给我|就|给我)?(?:"_s + dismissals() +
             u"|后果自负)|就(?:给我)?(?:走人|别(?:来|干)了)))"_s,
         {u"不没再", u"，,"}},
    };
    return filter;
}

const LiteralFilter& danglingEndingFilter()
{
    static const LiteralFilter filter{
        {u"(?:就|才|把|被|让|比|跟|和|与|向|从|这帮|那帮|这群|那群|这些|那些|这个|那个|这种|但|但是|而且|所以|因为|如果|要是)$",
         {u"就才把被让比跟和与向从这那但而所因如要"}},
    };
    return filter;
}

const LiteralFilter& danglingParticleFilter()
{
    static const LiteralFilter filter{
        {u"(?:的|都|也|还|又|再|却|是|这|那|真|太|很|挺|特别|非常|你|一个|个)$",
         {u"的都也还又再却是这那真太很挺特非你一个"}},
    };
    return filter;
}

const LiteralFilter& leadingParticleFilter()
{
    static const LiteralFilter filter{
        {u"^(?:的|了(?!解)|吧|吗|呢|啊|呀|是|一个|个)", {u"的了吧吗呢啊呀是一个"}},
    };
    return filter;
}

const LiteralFilter& conditionalClauseFilter()
{
    static const LiteralFilter filter{
        {u"^(?:如果|要是|若是|假如|万一|只要|因为|虽然|尽管|既然)", {u"如要若假万只因虽尽既"}},
        {u"的话[，,、]?$", {u"的", u"话"}},
    };
    return filter;
}

const LiteralFilter& trailingPunctuationRunFilter()
{
    static const LiteralFilter filter{
        {u"[，,、。！？!?；;\\s]*$", {u"，,、。！？!?；;\\s"}},
    };
    return filter;
}

const LiteralFilter& edgeSeparatorsFilter()
{
    static const LiteralFilter filter{
        {u"^[，,、\\s]+", {u"，,、\\s"}},
        {u"[，,、\\s]+$", {u"，,、\\s"}},
    };
    return filter;
}

const LiteralFilter& punctuationOnlyFilter()
{
    static const LiteralFilter filter{
        {u"^[，。？！、 ]+$", {u"，。？！、 "}},
    };
    return filter;
}

const LiteralFilter& trailingSeparatorsFilter()
{
    static const LiteralFilter filter{
        {u"[，,、\\s]+$", {u"，,、\\s"}},
    };
    return filter;
}

const LiteralFilter& requestWordsFilter()
{
    static const LiteralFilter filter{
        {u"必须", {u"必", u"须"}}, {u"需要", {u"需", u"要"}}, {u"请", {u"请"}},          {u"要求", {u"要", u"求"}},
        {u"给我", {u"给", u"我"}}, {u"马上", {u"马", u"上"}}, {u"立刻", {u"立", u"刻"}}, {u"赶紧", {u"赶", u"紧"}},
        {u"重新", {u"重", u"新"}}, {u"提交", {u"提", u"交"}}, {u"发我", {u"发", u"我"}}, {u"发给", {u"发", u"给"}},
        {u"改", {u"改"}},          {u"补", {u"补"}},          {u"交", {u"交"}},
    };
    return filter;
}

const LiteralFilter& workNounsFilter()
{
    static const LiteralFilter filter{
        {u"方案", {u"方", u"案"}}, {u"文档", {u"文", u"档"}}, {u"代码", {u"代", u"码"}},
        {u"设计", {u"设", u"计"}}, {u"报告", {u"报", u"告"}}, {u"需求", {u"需", u"求"}},
        {u"进度", {u"进", u"度"}}, {u"数据", {u"数", u"据"}}, {u"版本", {u"版", u"本"}},
    };
    return filter;
}

const LiteralFilter& bareTopicFilter()
{
    static const LiteralFilter filter{
        {u"^[这那]?[个版份]?("_s + workItems() + u")[。？！?!]*$"_s, {u"方文代设报需进数版"}},
    };
    return filter;
}

const LiteralFilter& leadingImperativesFilter()
{
    static const LiteralFilter filter{
        {u"^(?:你们?|我|必须|务必|需要|请|马上|立刻|赶紧|给我(?="_s + orderedActs() + u"))+"_s,
         {u"你我必务需请马立赶给"}},
    };
    return filter;
}

const LiteralFilter& leadingPunctuationFilter()
{
    static const LiteralFilter filter{
        {u"^[，。？！、 ]+", {u"，。？！、 "}},
    };
    return filter;
}

const LiteralFilter& commaRunFilter()
{
    static const LiteralFilter filter{
        {u"[，,]{2,}", {u"，,"}},
    };
    return filter;
}

const LiteralFilter& leadingJunkFilter()
{
    static const LiteralFilter filter{
        {u"^[，。、\\s]+", {u"，。、\\s"}},
    };
    return filter;
}

const LiteralFilter& commaBeforeStopFilter()
{
    static const LiteralFilter filter{
        {u"[，、]+([。？])", {u"，、", u"。？"}},
    };
    return filter;
}

const LiteralFilter& trailingCommasFilter()
{
    static const LiteralFilter filter{
        {u"[，、,]+$", {u"，、,"}},
    };
    return filter;
}

} // namespace wexora::Softener
