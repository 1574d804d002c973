#include "engine/ThornPrefilter.h"

#include "engine/ReferenceMode.h"

#include <QtCore/QChar>
#include <QtCore/QHash>
#include <QtCore/QStringList>

#include <unicode/uchar.h>
#include <unicode/uniset.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <mutex>

namespace wexora {

namespace {

// Case-insensitive matching compares case-folded text, so a text character can stand for a pattern
// character when its full folding contains the pattern character's folding. Maps each folded unit
// to the units that fold to something containing it (supplementary characters by their lead
// surrogate, which is enough to keep a clause alive).
QHash<char16_t, std::vector<char16_t>> foldSources()
{
    QHash<char16_t, std::vector<char16_t>> sources;
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeSet changing(u"[:Changes_When_Casefolded:]", status);
    if (U_FAILURE(status))
        qFatal("ThornPrefilter: no case-folding set: %s", u_errorName(status));
    for (int32_t r = 0; r < changing.getRangeCount(); ++r) {
        for (UChar32 c = changing.getRangeStart(r); c <= changing.getRangeEnd(r); ++c) {
            UChar source[2];
            int32_t sourceLength = 0;
            U16_APPEND_UNSAFE(source, sourceLength, c);
            UChar folded[8];
            UErrorCode foldStatus = U_ZERO_ERROR;
            const int32_t foldedLength =
                u_strFoldCase(folded, 8, source, sourceLength, U_FOLD_CASE_DEFAULT, &foldStatus);
            if (U_FAILURE(foldStatus))
                continue;
            for (int32_t i = 0; i < foldedLength; ++i)
                sources[static_cast<char16_t>(folded[i])].push_back(static_cast<char16_t>(source[0]));
        }
    }
    return sources;
}

std::vector<char16_t> widened(QStringView clause, bool caseInsensitive,
                              const QHash<char16_t, std::vector<char16_t>>& sources)
{
    std::vector<char16_t> units;
    for (QChar c : clause) {
        const char16_t unit = c.unicode();
        units.push_back(unit);
        if (!caseInsensitive)
            continue;
        UChar folded[8];
        UErrorCode status = U_ZERO_ERROR;
        const UChar source[1] = {unit};
        const int32_t length = u_strFoldCase(folded, 8, source, 1, U_FOLD_CASE_DEFAULT, &status);
        if (U_FAILURE(status))
            continue;
        for (int32_t i = 0; i < length; ++i) {
            units.push_back(static_cast<char16_t>(folded[i]));
            const auto it = sources.constFind(static_cast<char16_t>(folded[i]));
            if (it != sources.cend())
                units.insert(units.end(), it->begin(), it->end());
        }
    }
    std::sort(units.begin(), units.end());
    units.erase(std::unique(units.begin(), units.end()), units.end());
    return units;
}

// Set bits, without relying on a population-count instruction the target may lack.
int bitCount(quint64 x)
{
    x = x - ((x >> 1) & 0x5555555555555555ULL);
    x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return static_cast<int>((x * 0x0101010101010101ULL) >> 56);
}

} // namespace

const std::array<std::vector<ThornPrefilter::Alternative>, ThornPrefilter::targetCount>& ThornPrefilter::requirements()
{
    static const std::array<std::vector<Alternative>, targetCount> table{{
        // insult (1)
        {
            {u"什么破[\\p{Han}]{0,4}", {u"什", u"么", u"破"}},
            {u"[破烂](方案|东西|玩意儿?|文档|代码|设计|报告|活儿?|要求|需求|事儿?|项目|公司|系统|功能|流程|工具|页面|接口|版本|数据)",
             {u"破烂", u"方东玩文代设报活要需事项公系功流工页接版数"}},
        },
        // insult (2)
        {
            {u"垃圾", {u"垃", u"圾"}},
            {u"废物", {u"废", u"物"}},
            {u"废柴", {u"废", u"柴"}},
            {u"饭桶", {u"饭", u"桶"}},
            {u"蠢货?", {u"蠢"}},
            {u"蠢猪", {u"蠢", u"猪"}},
            {u"蠢材", {u"蠢", u"材"}},
            {u"笨蛋", {u"笨", u"蛋"}},
            {u"白痴", {u"白", u"痴"}},
            {u"猪脑[子袋]?", {u"猪", u"脑"}},
            {u"猪头", {u"猪", u"头"}},
            {u"猪队友", {u"猪", u"队", u"友"}},
            {u"人渣", {u"人", u"渣"}},
            {u"败类", {u"败", u"类"}},
            {u"窝囊废", {u"窝", u"囊", u"废"}},
            {u"狗东西", {u"狗", u"东", u"西"}},
            {u"狗屎", {u"狗", u"屎"}},
            {u"吃屎", {u"吃", u"屎"}},
            {u"吃干饭", {u"吃", u"干", u"饭"}},
            {u"吃白饭", {u"吃", u"白", u"饭"}},
            {u"脑子(进水|有病|呢|坏了|被|瓦特|不好使|有问题|是摆设)", {u"脑", u"子", u"进有呢坏被瓦不是"}},
            {u"脑袋(进水|有病|被)", {u"脑", u"袋", u"进有被"}},
            {u"你们?(的|这)?脑子", {u"你", u"脑", u"子"}},
            {u"(没|不)(长|带|动)?脑子", {u"没不", u"脑", u"子"}},
            {u"长点?脑子", {u"长", u"脑", u"子"}},
            {u"动动脑子", {u"动", u"脑", u"子"}},
            {u"带点?脑子", {u"带", u"脑", u"子"}},
            {u"用点?脑子", {u"用", u"脑", u"子"}},
            {u"(耳朵|眼睛|嘴巴?)(是|都是)?(摆设|白长的?)", {u"耳眼嘴", u"摆白"}},
            {u"你们?(是|是不是)?(聋|瞎)(了|吗|啊|呀)", {u"你", u"聋瞎", u"了吗啊呀"}},
            {u"眼瞎", {u"眼", u"瞎"}},
            {u"瞎了眼", {u"瞎", u"了", u"眼"}},
            {u"不长眼", {u"不", u"长", u"眼"}},
            {u"你们?是猪(?:吗|啊|吧)", {u"你", u"是", u"猪", u"吗啊吧"}},
            {u"有病吧?", {u"有", u"病"}},
            {u"(给我)?滚(蛋|出去)?", {u"滚"}},
            {u"傻[逼瓜子]?", {u"傻"}},
            {u"狗屁", {u"狗", u"屁"}},
            {u"放屁", {u"放", u"屁"}},
            {u"屁用", {u"屁", u"用"}},
            {u"个屁", {u"个", u"屁"}},
            {u"什么玩意儿?", {u"什", u"么", u"玩", u"意"}},
            {u"干什么吃的", {u"干", u"什", u"么", u"吃", u"的"}},
            {u"要你们?何用", {u"要", u"你", u"何", u"用"}},
            {u"要你们?(有什么|有啥)用", {u"要", u"你", u"有", u"用"}},
            {u"养你们?(有什么|有啥)用", {u"养", u"你", u"有", u"用"}},
            {u"没用的东西", {u"没", u"用", u"的", u"东", u"西"}},
            {u"神经病", {u"神", u"经", u"病"}},
            {u"去死(?!循环|锁)", {u"去", u"死"}},
            {u"你妈(?!妈)", {u"你", u"妈"}},
            {u"他妈的?", {u"他", u"妈"}},
            {u"妈的", {u"妈", u"的"}},
            {u"王八蛋", {u"王", u"八", u"蛋"}},
            {u"混蛋", {u"混", u"蛋"}},
            {u"脑残", {u"脑", u"残"}},
            {u"智障", {u"智", u"障"}},
            {u"二货", {u"二", u"货"}},
            {u"(给我)?闭嘴", {u"闭", u"嘴"}},
            {u"操你", {u"操", u"你"}},
            {u"草你", {u"草", u"你"}},
            {u"卧槽", {u"卧", u"槽"}},
            {u"不要脸", {u"不", u"要", u"脸"}},
            {u"丢人现眼", {u"丢", u"人", u"现", u"眼"}},
            {u"你算个?什么东西", {u"你", u"算", u"什", u"么", u"东", u"西"}},
            {u"你算老几", {u"你", u"算", u"老", u"几"}},
            {u"[\\p{Han}]{1,6}都比你们?(强|靠谱|聪明|懂)", {u"都", u"比", u"你", u"强靠聪懂"}},
            {u"连[\\p{Han}]{1,6}都(不如|比不上)", {u"连", u"都", u"不比"}},
            {u"不如(实习生|小学生|一条狗|狗)", {u"不", u"如", u"实小一狗"}},
            {u"拖后腿", {u"拖", u"后", u"腿"}},
            {u"(这|那|一)坨", {u"这那一", u"坨"}},
            {u"憋出来?[这那](?:坨|堆|点|个|些|种)?", {u"憋", u"出", u"这那"}},
            {u"憋出来?一[坨堆]", {u"憋", u"出", u"一", u"坨堆"}},
            {u"(?<![a-z0-9_])tmd(?![a-z0-9_])", {u"t", u"m", u"d"}},
            {u"(?<![a-z0-9_])nmsl(?![a-z0-9_])", {u"n", u"m", u"s", u"l"}},
            {u"(?<![a-z0-9_])cnm(?![a-z0-9_])", {u"c", u"n", u"m"}},
            {u"(?<![a-z0-9_])sb(?![a-z0-9_])", {u"s", u"b"}},
        },
        // rhetorical
        {
            {u"就这[？?]", {u"就", u"这", u"？?"}},
            {u"你行不行", {u"你", u"行", u"不"}},
            {u"你们?(到底)?会不会(干|做)", {u"你", u"会", u"不", u"干做"}},
            {u"你是不是(傻|没长脑子)", {u"你", u"是", u"不", u"傻没"}},
            {u"有没有(脑子|搞错)", {u"有", u"没", u"脑搞"}},
            {u"你到底(有没有|会不会|在干什么)", {u"你", u"到", u"底", u"有会在"}},
            {u"你们?能不能靠谱", {u"你", u"能", u"不", u"靠", u"谱"}},
            {u"你们?[\\p{Han}]{0,2}靠不靠谱", {u"你", u"靠", u"不", u"谱"}},
            {u"搞什么(鬼|啊|呢|飞机|名堂)", {u"搞", u"什", u"么", u"鬼啊呢飞名"}},
            {u"(在|到底)搞什么", {u"在到", u"搞", u"什", u"么"}},
            {u"长没长(脑子|眼睛?)", {u"长", u"没", u"脑眼"}},
            {u"你是不是没(看|听|读)", {u"你", u"是", u"不", u"没", u"看听读"}},
            {u"你是不是不想干", {u"你", u"是", u"不", u"想", u"干"}},
            {u"有没有用心", {u"有", u"没", u"用", u"心"}},
            {u"就这水平", {u"就", u"这", u"水", u"平"}},
            {u"你们?(?:这|这是|就是)态度(?:有)?问题", {u"你", u"这就", u"态", u"度", u"问", u"题"}},
        },
        // impatience
        {
            {u"别跟我解释", {u"别", u"跟", u"我", u"解", u"释"}},
            {u"别给我找借口", {u"别", u"给", u"我", u"找", u"借", u"口"}},
            {u"少废话", {u"少", u"废", u"话"}},
            {u"我不想听", {u"我", u"不", u"想", u"听"}},
            {u"别找借口", {u"别", u"找", u"借", u"口"}},
            {u"不要(跟我)?解释", {u"不", u"要", u"解", u"释"}},
            {u"别磨叽", {u"别", u"磨", u"叽"}},
            {u"别墨迹", {u"别", u"墨", u"迹"}},
            {u"别再拖了?", {u"别", u"再", u"拖"}},
            {u"又是你(?=[，,。！？!?]|$|的问题|的锅|拖|搞|弄|害|出错)", {u"又", u"是", u"你"}},
            {u"都第[一二三四五六七八九十两\\d]+[次遍]了", {u"都", u"第", u"次遍", u"了"}},
            {u"说了多少[次遍]", {u"说", u"了", u"多", u"少", u"次遍"}},
            {u"不想再说第[二两三]遍", {u"不", u"想", u"再", u"说", u"第", u"二两三", u"遍"}},
            {u"要我说几[遍次]", {u"要", u"我", u"说", u"几", u"遍次"}},
            {u"无语(?:了|死了)", {u"无", u"语", u"了死"}},
        },
        // sarcasm
        {
            {u"可真行", {u"可", u"真", u"行"}},
            {u"真厉害啊", {u"真", u"厉", u"害", u"啊"}},
            {u"真有你的", {u"真", u"有", u"你", u"的"}},
            {u"呵呵", {u"呵"}},
            {u"厉害了", {u"厉", u"害", u"了"}},
            {u"不愧是你", {u"不", u"愧", u"是", u"你"}},
            {u"你可真[\\p{Han}]{1,3}啊", {u"你", u"可", u"真", u"啊"}},
            {u"(?:真是?|我)服了你们?", {u"真我", u"服", u"了", u"你"}},
        },
        // threat
        {
            {u"后果自负", {u"后", u"果", u"自", u"负"}},
            {u"别怪我", {u"别", u"怪", u"我"}},
            {u"等着瞧", {u"等", u"着", u"瞧"}},
            {u"开了你", {u"开", u"了", u"你"}},
            {u"开除你", {u"开", u"除", u"你"}},
            {u"炒了你", {u"炒", u"了", u"你"}},
            {u"炒你鱿鱼", {u"炒", u"你", u"鱿", u"鱼"}},
            {u"不想干了?(?:就|可以|是吧)", {u"不", u"想", u"干", u"就可是"}},
            {u"卷铺盖", {u"卷", u"铺", u"盖"}},
            {u"(?:(?:做|干|写|改|交|修|搞|弄|上|跑|完成|达)不[了完好成到出]|再(?:拖|犯|错|出错|搞砸))[^，,。！？!?；;\\n]{0,6}?[，,]?(?:你们?)?就(?:给我)?(?:别(?:来|干)了|走人)",
             {u"不再", u"就", u"别走"}},
        },
        // harshPunctuation
        {
            {u"[？?]{2,}", {u"？?"}},
            {u"[！!]{2,}", {u"！!"}},
            {u"[？?][！!]", {u"？?", u"！!"}},
            {u"[！!][？?]", {u"！!", u"？?"}},
        },
        // allow-list
        {
            {u"回滚", {u"回", u"滚"}},
            {u"翻滚", {u"翻", u"滚"}},
            {u"打滚", {u"打", u"滚"}},
            {u"滚动", {u"滚", u"动"}},
            {u"滚屏", {u"滚", u"屏"}},
            {u"滚轮", {u"滚", u"轮"}},
            {u"滚筒", {u"滚", u"筒"}},
            {u"滚烫", {u"滚", u"烫"}},
            {u"滚雪球", {u"滚", u"雪", u"球"}},
            {u"滚存", {u"滚", u"存"}},
            {u"滚瓜烂熟", {u"滚", u"瓜", u"烂", u"熟"}},
            {u"摸爬滚打", {u"摸", u"爬", u"滚", u"打"}},
            {u"垃圾回收", {u"垃", u"圾", u"回", u"收"}},
            {u"垃圾邮件", {u"垃", u"圾", u"邮", u"件"}},
            {u"垃圾短信", {u"垃", u"圾", u"短", u"信"}},
            {u"垃圾信息", {u"垃", u"圾", u"信", u"息"}},
            {u"垃圾广告", {u"垃", u"圾", u"广", u"告"}},
            {u"垃圾文件", {u"垃", u"圾", u"文", u"件"}},
            {u"垃圾数据", {u"垃", u"圾", u"数", u"据"}},
            {u"垃圾清理", {u"垃", u"圾", u"清", u"理"}},
            {u"垃圾分类", {u"垃", u"圾", u"分", u"类"}},
            {u"垃圾桶", {u"垃", u"圾", u"桶"}},
            {u"垃圾箱", {u"垃", u"圾", u"箱"}},
            {u"垃圾袋", {u"垃", u"圾", u"袋"}},
            {u"垃圾车", {u"垃", u"圾", u"车"}},
            {u"垃圾站", {u"垃", u"圾", u"站"}},
            {u"废物利用", {u"废", u"物", u"利", u"用"}},
            {u"废物回收", {u"废", u"物", u"回", u"收"}},
            {u"废物处理", {u"废", u"物", u"处", u"理"}},
            {u"突破", {u"突", u"破"}},
            {u"打破", {u"打", u"破"}},
            {u"攻破", {u"攻", u"破"}},
            {u"爆破", {u"爆", u"破"}},
            {u"冲破", {u"冲", u"破"}},
            {u"击破", {u"击", u"破"}},
            {u"跌破", {u"跌", u"破"}},
            {u"傻瓜式", {u"傻", u"瓜", u"式"}},
            {u"傻瓜相机", {u"傻", u"瓜", u"相", u"机"}},
            {u"傻眼", {u"傻", u"眼"}},
            {u"有病人", {u"有", u"病", u"人"}},
            {u"有病毒", {u"有", u"病", u"毒"}},
            {u"有病假", {u"有", u"病", u"假"}},
            {u"有病历", {u"有", u"病", u"历"}},
            {u"有病例", {u"有", u"病", u"例"}},
            {u"蠢蠢欲动", {u"蠢", u"欲", u"动"}},
            {u"太厉害了", {u"太", u"厉", u"害", u"了"}},
            {u"我妈的", {u"我", u"妈", u"的"}},
            {u"她妈的", {u"她", u"妈", u"的"}},
            {u"咱妈的", {u"咱", u"妈", u"的"}},
            {u"妈妈的", {u"妈", u"的"}},
            {u"他妈妈", {u"他", u"妈"}},
        },
        // urgency
        {
            {u"必须", {u"必", u"须"}},
            {u"马上", {u"马", u"上"}},
            {u"立刻", {u"立", u"刻"}},
            {u"立即", {u"立", u"即"}},
            {u"赶紧", {u"赶", u"紧"}},
            {u"现在就", {u"现", u"在", u"就"}},
            {u"务必", {u"务", u"必"}},
            {u"今天之内", {u"今", u"天", u"之", u"内"}},
            {u"下班前", {u"下", u"班", u"前"}},
            {u"今晚", {u"今", u"晚"}},
            {u"明早", {u"明", u"早"}},
            {u"尽快", {u"尽", u"快"}},
        },
    }};
    return table;
}

ThornPrefilter::ThornPrefilter()
{
    const auto sources = foldSources();
    const auto& table = requirements();
    for (int target = 0; target < targetCount; ++target) {
        const auto& alternatives = table[static_cast<size_t>(target)];
        if (alternatives.size() > 128)
            qFatal("ThornPrefilter: target %d has more than 128 alternatives", target);
        // Only the allow-list is compiled without the case-insensitive option.
        const bool caseInsensitive = target != allowListTarget;
        Target& flat = m_targets[static_cast<size_t>(target)];
        for (size_t i = 0; i < alternatives.size(); ++i) {
            const auto firstClause = static_cast<quint32>(flat.clauses.size());
            for (QStringView clause : alternatives[i].clauses) {
                const auto firstUnit = static_cast<quint32>(flat.units.size());
                const auto units = widened(clause, caseInsensitive, sources);
                flat.units.insert(flat.units.end(), units.begin(), units.end());
                flat.clauses.push_back({firstUnit, static_cast<quint32>(flat.units.size())});
            }
            flat.alternatives.push_back({firstClause, static_cast<quint32>(flat.clauses.size())});
            m_all[static_cast<size_t>(target)].set(i);
        }
    }

    // The index by unit.
    std::map<char16_t, std::map<std::pair<int, size_t>, AlternativeSet>> byUnit;
    for (int target = 0; target < targetCount; ++target) {
        const Target& flat = m_targets[static_cast<size_t>(target)];
        for (size_t i = 0; i < flat.alternatives.size(); ++i) {
            const Range& alternative = flat.alternatives[i];
            const size_t count = alternative.end - alternative.begin;
            if (count > maxClauses)
                qFatal("ThornPrefilter: an alternative of target %d has more than %zu clauses", target, maxClauses);
            m_clauseCounts[static_cast<size_t>(target)] = std::max(m_clauseCounts[static_cast<size_t>(target)], count);
            for (size_t k = count; k < maxClauses; ++k)
                m_noClause[static_cast<size_t>(target)][k].set(i);
            for (size_t k = 0; k < count; ++k) {
                const Range& clause = flat.clauses[alternative.begin + k];
                for (quint32 u = clause.begin; u < clause.end; ++u)
                    byUnit[flat.units[u]][{target, k}].set(i);
            }
        }
    }
    // Units in ascending order, so a unit's rank is its position in byUnit.
    for (const auto& [unit, clauses] : byUnit) {
        m_requiredUnits[unit >> 6] |= quint64{1} << (unit & 63);
        for (const auto& [where, alternatives] : clauses)
            m_entries.push_back({static_cast<quint8>(where.first), static_cast<quint8>(where.second), alternatives});
        m_entryEnds.push_back(static_cast<quint32>(m_entries.size()));
    }
    quint16 rank = 0;
    for (size_t w = 0; w < m_requiredUnits.size(); ++w) {
        m_rankBase[w] = rank;
        rank = static_cast<quint16>(rank + bitCount(m_requiredUnits[w]));
    }
}

const ThornPrefilter& ThornPrefilter::instance()
{
    static const ThornPrefilter prefilter;
    return prefilter;
}

void ThornPrefilter::mark(QStringView text, Presence& presence) const
{
    presence.mark(text);
}

ThornPrefilter::AlternativeSet ThornPrefilter::possible(int target, const Presence& presence) const
{
    const Target& flat = m_targets[static_cast<size_t>(target)];
    const char16_t* units = flat.units.data();
    const auto present = [&](const Range& clause) {
        for (quint32 u = clause.begin; u < clause.end; ++u) {
            if (presence.has(units[u]))
                return true;
        }
        return false;
    };
    AlternativeSet result;
    for (size_t i = 0; i < flat.alternatives.size(); ++i) {
        const Range& alternative = flat.alternatives[i];
        bool all = true;
        for (quint32 c = alternative.begin; all && c < alternative.end; ++c)
            all = present(flat.clauses[c]);
        if (all)
            result.set(i);
    }
    return result;
}

ThornPrefilter::AllPossible ThornPrefilter::possibleAll(const Presence& presence) const
{
    // Per target and clause number, the alternatives whose clause has a unit of the text.
    std::array<std::array<AlternativeSet, maxClauses>, targetCount> met{};
    presence.forEachWord([&](size_t w, quint64 units) {
        const quint64 required = m_requiredUnits[w];
        for (quint64 hits = units & required; hits != 0; hits &= hits - 1) {
            const quint64 below = (hits & (~hits + 1)) - 1;
            const size_t rank = m_rankBase[w] + static_cast<size_t>(bitCount(required & below));
            const quint32 begin = rank == 0 ? 0 : m_entryEnds[rank - 1];
            for (quint32 e = begin; e < m_entryEnds[rank]; ++e) {
                const UnitEntry& entry = m_entries[e];
                AlternativeSet& set = met[entry.target][entry.clause];
                set.words[0] |= entry.alternatives.words[0];
                set.words[1] |= entry.alternatives.words[1];
            }
        }
    });
    AllPossible result = m_all;
    for (size_t target = 0; target < targetCount; ++target) {
        for (size_t k = 0; k < m_clauseCounts[target]; ++k) {
            const AlternativeSet& have = met[target][k];
            const AlternativeSet& none = m_noClause[target][k];
            result[target].words[0] &= have.words[0] | none.words[0];
            result[target].words[1] &= have.words[1] | none.words[1];
        }
    }
    return result;
}

Regex ThornPrefilter::expression(int target, const Regex& full, const AlternativeSet& alternatives) const
{
    if (alternatives == m_all[static_cast<size_t>(target)])
        return full;
    const auto key = std::make_pair(target, alternatives);
    {
        std::shared_lock lock(m_reducedMutex);
        const auto it = m_reduced.find(key);
        if (it != m_reduced.end())
            return it->second;
        if (m_reduced.size() >= maxReduced)
            return full;
    }
    QStringList kept;
    const auto& table = requirements()[static_cast<size_t>(target)];
    for (size_t i = 0; i < table.size(); ++i) {
        if (alternatives.has(i))
            kept.append(table[i].text.toString());
    }
    // Each alternative is a whole top-level branch of a compiled expression, so the reduction compiles;
    // the full expression is the safe answer should it ever not.
    auto reduced = makeRegex(kept.join(u'|'), full.option());
    if (!reduced)
        return full;
    std::unique_lock lock(m_reducedMutex);
    if (m_reduced.size() < maxReduced)
        m_reduced.emplace(key, *reduced);
    return *reduced;
}

std::optional<Regex> ThornPrefilter::embedded(int slot, const Regex& full, QStringView before, QStringView after,
                                              const Presence& presence) const
{
    if (ReferenceMode::active())
        return full;
    return embedded(slot, full, before, after, possibleAll(presence));
}

std::optional<Regex> ThornPrefilter::embedded(int slot, const Regex& full, QStringView before, QStringView after,
                                              const AllPossible& possible) const
{
    if (ReferenceMode::active())
        return full;
    EmbeddedKey key{slot, {}};
    bool any = false;
    bool all = true;
    for (int target = 0; target < combinedTargetCount; ++target) {
        const AlternativeSet set = possible[static_cast<size_t>(target)];
        key.second[static_cast<size_t>(target)] = set;
        any = any || set.any();
        all = all && set == m_all[static_cast<size_t>(target)];
    }
    if (!any)
        return std::nullopt;
    if (all)
        return full;
    {
        std::shared_lock lock(m_embeddedMutex);
        const auto it = m_embedded.find(key);
        if (it != m_embedded.end())
            return it->second;
        if (m_embedded.size() >= maxEmbedded)
            return full;
    }
    QStringList kept;
    for (int target = 0; target < combinedTargetCount; ++target) {
        const auto& table = requirements()[static_cast<size_t>(target)];
        for (size_t i = 0; i < table.size(); ++i) {
            if (key.second[static_cast<size_t>(target)].has(i))
                kept.append(table[i].text.toString());
        }
    }
    const QString pattern = before.toString() + QStringLiteral("(?:") + kept.join(u'|') + u')' + after.toString();
    auto reduced = makeRegex(pattern, full.option());
    if (!reduced)
        return full;
    std::unique_lock lock(m_embeddedMutex);
    if (m_embedded.size() < maxEmbedded)
        m_embedded.emplace(key, *reduced);
    return *reduced;
}

} // namespace wexora
