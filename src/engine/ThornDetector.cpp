#include "engine/ThornDetector.h"

#include "engine/ThornPrefilter.h"

#include <QtCore/QStringList>

#include <algorithm>
#include <array>

namespace wexora {

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype kEntryCount = 7;

// The lexicon texts in table order. The threat entry ends with the conditional threat.
const std::array<QString, kEntryCount>& lexiconTexts()
{
    static const std::array<QString, kEntryCount> texts{
        uR"re(什么破[\p{Han}]{0,4}|[破烂](方案|东西|玩意儿?|文档|代码|设计|报告|活儿?|要求|需求|事儿?|项目|公司|系统|功能|流程|工具|页面|接口|版本|数据))re"_s,
        uR"re(垃圾|废物|废柴|饭桶|蠢货?|蠢猪|蠢材|笨蛋|白痴|猪脑[子袋]?|猪头|猪队友|人渣|败类|窝囊废|狗东西|狗屎|吃屎|吃干饭|吃白饭|脑子(进水|有病|呢|坏了|被|瓦特|不好使|有问题|是摆设)|脑袋(进水|有病|被)|你们?(的|这)?脑子|(没|不)(长|带|动)?脑子|长点?脑子|动动脑子|带点?脑子|用点?脑子|(耳朵|眼睛|嘴巴?)(是|都是)?(摆设|白长的?)|你们?(是|是不是)?(聋|瞎)(了|吗|啊|呀)|眼瞎|瞎了眼|不长眼|你们?是猪(?:吗|啊|吧)|有病吧?|(给我)?滚(蛋|出去)?|傻[逼瓜子]?|狗屁|放屁|屁用|个屁|什么玩意儿?|干什么吃的|要你们?何用|要你们?(有什么|有啥)用|养你们?(有什么|有啥)用|没用的东西|神经病|去死(?!循环|锁)|你妈(?!妈)|他妈的?|妈的|王八蛋|混蛋|脑残|智障|二货|(给我)?闭嘴|操你|草你|卧槽|不要脸|丢人现眼|你算个?什么东西|你算老几|[\p{Han}]{1,6}都比你们?(强|靠谱|聪明|懂)|连[\p{Han}]{1,6}都(不如|比不上)|不如(实习生|小学生|一条狗|狗)|拖后腿|(这|那|一)坨|憋出来?[这那](?:坨|堆|点|个|些|种)?|憋出来?一[坨堆]|(?<![a-z0-9_])tmd(?![a-z0-9_])|(?<![a-z0-9_])nmsl(?![a-z0-9_])|(?<![a-z0-9_])cnm(?![a-z0-9_])|(?<![a-z0-9_])sb(?![a-z0-9_]))re"_s,
        uR"re(就这[？?]|你行不行|你们?(到底)?会不会(干|做)|你是不是(傻|没长脑子)|有没有(脑子|搞错)|你到底(有没有|会不会|在干什么)|你们?能不能靠谱|你们?[\p{Han}]{0,2}靠不靠谱|搞什么(鬼|啊|呢|飞机|名堂)|(在|到底)搞什么|长没长(脑子|眼睛?)|你是不是没(看|听|读)|你是不是不想干|有没有用心|就这水平|你们?(?:这|这是|就是)态度(?:有)?问题)re"_s,
        uR"re(别跟我解释|别给我找借口|少废话|我不想听|别找借口|不要(跟我)?解释|别磨叽|别墨迹|别再拖了?|又是你(?=[，,。！？!?]|$|的问题|的锅|拖|搞|弄|害|出错)|都第[一二三四五六七八九十两\d]+[次遍]了|说了多少[次遍]|不想再说第[二两三]遍|要我说几[遍次]|无语(?:了|死了))re"_s,
        uR"re(可真行|真厉害啊|真有你的|呵呵|厉害了|不愧是你|你可真[\p{Han}]{1,3}啊|(?:真是?|我)服了你们?)re"_s,
        uR"re(后果自负|别怪我|等着瞧|开了你|开除你|炒了你|炒你鱿鱼|不想干了?(?:就|可以|是吧)|卷铺盖|)re"_s +
            ThornDetector::conditionalThreat(),
        uR"re([？?]{2,}|[！!]{2,}|[？?][！!]|[！!][？?])re"_s,
    };
    return texts;
}

constexpr std::array<Thorn::Kind, kEntryCount> kEntryKinds{
    Thorn::Kind::insult,  Thorn::Kind::insult, Thorn::Kind::rhetorical,       Thorn::Kind::impatience,
    Thorn::Kind::sarcasm, Thorn::Kind::threat, Thorn::Kind::harshPunctuation,
};

bool isPrivateUse(char16_t unit)
{
    return unit >= ThornDetector::maskBase && unit <= ThornDetector::maskLast;
}

bool containsPrivateUse(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return isPrivateUse(c.unicode()); });
}

// Masks every allow-list match that still fits in the private-use area. Once a match would need units
// past U+F8FF masking stops there: the rest stay unmasked, which only means the lexicon may see them.
ThornDetector::Masked maskMatches(QStringView text, const Regex& allowList)
{
    ThornDetector::Masked masked{text.toString(), {}};
    allowList.forEachMatch(text, [&](const RegexMatch& match) {
        if (match.length() == 0)
            return true;
        if (masked.saved.size() + match.length() > ThornDetector::maskCapacity)
            return false;
        for (qsizetype i = match.start(); i < match.end(); ++i) {
            masked.saved.append(text[i]);
            masked.text[i] = QChar(static_cast<char16_t>(ThornDetector::maskBase + masked.saved.size() - 1));
        }
        return true;
    });
    return masked;
}

struct Kept {
    qsizetype start;
    qsizetype end;
    Thorn::Kind kind;
};

bool overlaps(const Kept& a, qsizetype start, qsizetype end)
{
    return a.start < end && start < a.end;
}

bool containsAny(QStringView text, std::initializer_list<QStringView> needles)
{
    return std::any_of(needles.begin(), needles.end(), [&](QStringView n) { return text.contains(n); });
}

// Tags from the thorns and the unmasked text, in their fixed order. `hasUrgencyWord` is consulted only
// when there is at least one thorn.
template <typename HasUrgencyWord>
QList<ToneTag> tagsFor(const QList<Thorn>& thorns, QStringView text, HasUrgencyWord hasUrgencyWord)
{
    QList<ToneTag> tags;
    const auto any = [&](Thorn::Kind kind) {
        return std::any_of(thorns.begin(), thorns.end(), [kind](const Thorn& t) { return t.kind == kind; });
    };
    if (any(Thorn::Kind::insult) || any(Thorn::Kind::rhetorical) || thorns.size() > 1)
        tags.append(ToneTag::strongDispleasure);
    if (any(Thorn::Kind::impatience))
        tags.append(ToneTag::impatient);
    if (any(Thorn::Kind::sarcasm))
        tags.append(ToneTag::sarcastic);
    if (any(Thorn::Kind::threat))
        tags.append(ToneTag::threatening);
    if (!thorns.isEmpty() && hasUrgencyWord()) {
        const bool high = containsAny(text, {u"！", u"!", u"必须", u"马上", u"立刻"});
        tags.append(high ? ToneTag::highUrgency : ToneTag::urging);
    }
    return tags;
}

QList<Thorn> thornsFrom(std::vector<Kept>& kept, QStringView text)
{
    std::sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) { return a.start < b.start; });
    QList<Thorn> thorns;
    thorns.reserve(static_cast<qsizetype>(kept.size()));
    for (const Kept& k : kept)
        thorns.append(Thorn{k.kind, text.mid(k.start, k.end - k.start).toString()});
    return thorns;
}

} // namespace

const QString& ThornDetector::conditionalThreat()
{
    static const QString text =
        uR"re((?:(?:做|干|写|改|交|修|搞|弄|上|跑|完成|达)不[了完好成到出]|再(?:拖|犯|错|出错|搞砸))[^，,。！？!?；;\n]{0,6}?[，,]?(?:你们?)?就(?:给我)?(?:别(?:来|干)了|走人))re"_s;
    return text;
}

const QString& ThornDetector::combinedPattern()
{
    static const QString text = [] {
        QStringList parts;
        for (qsizetype i = 0; i < kEntryCount - 1; ++i)
            parts.append(lexiconTexts()[static_cast<size_t>(i)]);
        return parts.join(u'|');
    }();
    return text;
}

const std::vector<ThornDetector::Pattern>& ThornDetector::patterns()
{
    // One call per entry so a failed compilation names its own line.
    static const std::vector<Pattern> compiled = [] {
        const auto& t = lexiconTexts();
        std::vector<Pattern> p;
        p.reserve(kEntryCount);
        p.push_back({kEntryKinds[0], requireRegex(t[0], RegexOption::caseInsensitive)});
        p.push_back({kEntryKinds[1], requireRegex(t[1], RegexOption::caseInsensitive)});
        p.push_back({kEntryKinds[2], requireRegex(t[2], RegexOption::caseInsensitive)});
        p.push_back({kEntryKinds[3], requireRegex(t[3], RegexOption::caseInsensitive)});
        p.push_back({kEntryKinds[4], requireRegex(t[4], RegexOption::caseInsensitive)});
        p.push_back({kEntryKinds[5], requireRegex(t[5], RegexOption::caseInsensitive)});
        p.push_back({kEntryKinds[6], requireRegex(t[6], RegexOption::caseInsensitive)});
        return p;
    }();
    return compiled;
}

const Regex& ThornDetector::allowList()
{
    static const Regex regex = requireRegex(
        uR"re(回滚|翻滚|打滚|滚动|滚屏|滚轮|滚筒|滚烫|滚雪球|滚存|滚瓜烂熟|摸爬滚打|垃圾回收|垃圾邮件|垃圾短信|垃圾信息|垃圾广告|垃圾文件|垃圾数据|垃圾清理|垃圾分类|垃圾桶|垃圾箱|垃圾袋|垃圾车|垃圾站|废物利用|废物回收|废物处理|突破|打破|攻破|爆破|冲破|击破|跌破|傻瓜式|傻瓜相机|傻眼|有病人|有病毒|有病假|有病历|有病例|蠢蠢欲动|太厉害了|我妈的|她妈的|咱妈的|妈妈的|他妈妈)re"_s);
    return regex;
}

const Regex& ThornDetector::urgency()
{
    static const Regex regex = requireRegex(
        uR"re(必须|马上|立刻|立即|赶紧|现在就|务必|今天之内|下班前|今晚|明早|尽快)re"_s, RegexOption::caseInsensitive);
    return regex;
}

ThornDetector::Masked ThornDetector::maskAllowListed(QStringView text)
{
    if (containsPrivateUse(text))
        return {text.toString(), {}};
    const ThornPrefilter& prefilter = ThornPrefilter::instance();
    ThornPrefilter::Presence presence;
    prefilter.mark(text, presence);
    const auto possible = prefilter.possible(ThornPrefilter::allowListTarget, presence);
    if (!possible.any())
        return {text.toString(), {}};
    return maskMatches(text, prefilter.expression(ThornPrefilter::allowListTarget, allowList(), possible));
}

ThornAnalysis ThornDetector::analyze(QStringView text)
{
    const ThornPrefilter& prefilter = ThornPrefilter::instance();
    ThornPrefilter::Presence presence;
    prefilter.mark(text, presence);
    const ThornPrefilter::AllPossible possibleAlternatives = prefilter.possibleAll(presence);

    // The masked copy exists only when the allow-list can match; otherwise the text is searched in
    // place. Masking only removes characters, so the presence marks of the text stay a safe superset
    // for the masked copy.
    Masked masked;
    QStringView searched = text;
    const auto allowListed = possibleAlternatives[ThornPrefilter::allowListTarget];
    if (!presence.privateUse() && allowListed.any()) {
        masked = maskMatches(text, prefilter.expression(ThornPrefilter::allowListTarget, allowList(), allowListed));
        if (!masked.saved.isEmpty())
            searched = masked.text;
    }

    // Kept ranges stay sorted by start; they never overlap, so the only candidate for an overlap
    // with a new range is the last kept range that starts before the new one ends.
    std::vector<Kept> kept;
    const auto& lexicon = patterns();
    for (qsizetype entry = 0; entry < kEntryCount; ++entry) {
        const auto possible = possibleAlternatives[static_cast<size_t>(entry)];
        if (!possible.any())
            continue;
        const Pattern& pattern = lexicon[static_cast<size_t>(entry)];
        const Regex regex = prefilter.expression(static_cast<int>(entry), pattern.regex, possible);
        const size_t before = kept.size();
        regex.forEachMatch(searched, [&](const RegexMatch& match) {
            const auto firstAfter =
                std::lower_bound(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(before), match.end(),
                                 [](const Kept& k, qsizetype end) { return k.start < end; });
            if (firstAfter != kept.begin() && overlaps(*(firstAfter - 1), match.start(), match.end()))
                return true;
            kept.push_back({match.start(), match.end(), pattern.kind});
            return true;
        });
        std::inplace_merge(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(before), kept.end(),
                           [](const Kept& a, const Kept& b) { return a.start < b.start; });
    }

    ThornAnalysis analysis;
    analysis.thorns = thornsFrom(kept, text);
    analysis.tags = tagsFor(analysis.thorns, text, [&] {
        const auto possible = possibleAlternatives[ThornPrefilter::urgencyTarget];
        return possible.any() &&
               prefilter.expression(ThornPrefilter::urgencyTarget, urgency(), possible).matchesIn(text);
    });
    return analysis;
}

ThornAnalysis ThornDetector::analyzeReference(QStringView text)
{
    const Masked masked = containsPrivateUse(text) ? Masked{text.toString(), {}} : maskMatches(text, allowList());

    std::vector<Kept> kept;
    for (const Pattern& pattern : patterns()) {
        for (const RegexMatch& match : pattern.regex.allMatches(masked.text)) {
            const bool taken = std::any_of(kept.begin(), kept.end(),
                                           [&](const Kept& k) { return overlaps(k, match.start(), match.end()); });
            if (!taken)
                kept.push_back({match.start(), match.end(), pattern.kind});
        }
    }
    const bool urgent = urgency().matchesIn(text);

    ThornAnalysis analysis;
    analysis.thorns = thornsFrom(kept, text);
    analysis.tags = tagsFor(analysis.thorns, text, [urgent] { return urgent; });
    return analysis;
}

} // namespace wexora
