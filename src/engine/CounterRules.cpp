#include "engine/CounterRules.h"

#include "base/TextUnits.h"
#include "engine/FactExtraction.h"
#include "engine/MessageFingerprint.h"
#include "engine/ThornDetector.h"

namespace wexora {

using namespace Qt::StringLiterals;

namespace {

// The incoming message's pieces that the generic rules fill in.
struct RuleInputs {
    std::optional<QString> noun;     // N
    QString subject;                 // S
    std::optional<QString> deadline; // D
    QString basis;                   // B
    QString labels;                  // L
};

bool isStanceSeparator(QChar unit)
{
    static constexpr char16_t separators[] = u"，,。；;！!？?\n";
    for (char16_t separator : separators) {
        if (separator != 0 && unit == QChar(separator))
            return true;
    }
    return false;
}

QList<QStringView> stanceClauses(QStringView text)
{
    QList<QStringView> clauses;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isStanceSeparator(text[i])) {
            clauses.append(text.mid(start, i - start));
            start = i + 1;
        }
    }
    clauses.append(text.mid(start));
    return clauses;
}

// The newest earlier line that names a meeting, as "周三评审" (every 的 deleted).
std::optional<QString> earlierMeeting(const QStringList& earlier)
{
    for (qsizetype i = earlier.size() - 1; i >= 0; --i) {
        if (const auto match = earlierMeetingPattern().firstMatch(earlier[i])) {
            QString reference = match->captured(earlier[i]).toString();
            reference.remove(QChar(u'的'));
            return reference;
        }
    }
    return std::nullopt;
}

std::optional<QString> firstDeadline(QStringView text)
{
    const auto facts = FaithfulnessChecker::extractFacts(text);
    if (facts.deadlines.isEmpty())
        return std::nullopt;
    return facts.deadlines.front();
}

// The date the user's draft promises: its deadline expression, else a bare date word.
std::optional<QString> draftDate(QStringView draft)
{
    if (auto deadline = firstDeadline(draft))
        return deadline;
    if (const auto match = draftDatePattern().firstMatch(draft))
        return match->captured(draft).toString();
    return std::nullopt;
}

QString trimmedOfMarks(QStringView fragment)
{
    auto isMark = [](QChar unit) {
        return unit == QChar(u'？') || unit == QChar(u'?') || unit == QChar(u'！') || unit == QChar(u'!');
    };
    qsizetype begin = 0;
    qsizetype end = fragment.size();
    while (begin < end && isMark(fragment[begin]))
        ++begin;
    while (end > begin && isMark(fragment[end - 1]))
        --end;
    return fragment.mid(begin, end - begin).toString();
}

// The first two belittling fragments of the message, quoted: 「破方案」「就这」.
QString hostileLabels(QStringView incoming)
{
    const auto analysis = ThornDetector::analyze(incoming);
    QString labels;
    int taken = 0;
    for (const Thorn& thorn : analysis.thorns) {
        if (taken == 2)
            break;
        if (thorn.kind != Thorn::Kind::insult && thorn.kind != Thorn::Kind::sarcasm &&
            thorn.kind != Thorn::Kind::rhetorical)
            continue;
        labels += u"「"_s + trimmedOfMarks(thorn.fragment) + u"」"_s;
        ++taken;
    }
    if (taken == 0)
        return u"情绪化的评价"_s;
    return labels;
}

RuleInputs ruleInputs(const CounterRequest& request)
{
    const QString& incoming = request.context.incoming;
    RuleInputs inputs;
    if (const auto match = workNounPattern().firstMatch(incoming))
        inputs.noun = match->captured(incoming).toString();
    inputs.subject = inputs.noun ? u"这版"_s + *inputs.noun : u"这件事"_s;
    inputs.deadline = firstDeadline(incoming);
    const auto meeting = earlierMeeting(request.context.earlier);
    inputs.basis = meeting ? u"按"_s + *meeting + u"定的方向"_s : u"按【待补：之前确认的依据】"_s;
    inputs.labels = hostileLabels(incoming);
    return inputs;
}

QString cannedCounter(const CounterRequest& request)
{
    const QString reference = earlierMeeting(request.context.earlier).value_or(u"【待补：之前确认方向的场合】"_s);
    switch (request.style) {
    case CounterStyle::evidence:
        switch (request.edge) {
        case CounterEdge::restrained:
            return u"这版是按"_s + reference +
                   u"定的方向做的。如果方向有变化，麻烦告诉我具体改哪里，我评估一下今天能改到什么程度。"_s;
        case CounterEdge::firm:
            return u"这版是按"_s + reference + u"定的方向做的，之后需求又调整过"_s + u"【待补：次数】"_s +
                   u"次。如果方向要变，麻烦先把新需求说明确，我再评估今天下班前能交到什么程度。"_s;
        case CounterEdge::sharp:
            return u"这版严格按"_s + reference + u"的结论做的，期间需求改了"_s + u"【待补：次数】"_s +
                   u"次，记录都在"_s + u"【待补：文档链接】"_s +
                   u"。方向要变可以，先把新需求定下来；在那之前，今天下班前重做一版不现实。"_s;
        }
        break;
    case CounterStyle::soul:
        switch (request.edge) {
        case CounterEdge::restrained:
            return u"想先确认一下，您觉得主要是哪部分不行？方向还是细节？说清楚了，今天这版我能改得更准。"_s;
        case CounterEdge::firm:
            return u"想确认一下，「就这」具体指哪部分？是方向不对，还是细节不够？方向是"_s + reference +
                   u"定的，如果要推翻，得先说清楚改成什么，不然今天这版也是白做。"_s;
        case CounterEdge::sharp:
            return u"「就这」是指哪部分？方向是"_s + reference +
                   u"定的，要推翻就请说清楚新方向；标准说不清，今天下班前交十版也是白做。"_s;
        }
        break;
    case CounterStyle::antiPUA:
        switch (request.edge) {
        case CounterEdge::restrained:
            return u"收到。能具体说说哪里不满意吗？我按您的意见改，今天能交到什么程度，看完意见再跟您确认。"_s;
        case CounterEdge::firm:
            return u"方案可以批评，但「破方案」「就这」不是能用的反馈。请具体指出问题，我来改；今天能不能交，取决于改动范围，我看完意见再给您时间。"_s;
        case CounterEdge::sharp:
            return u"「破方案」「就这」是评价，不是反馈。问题请具体列出来，我逐条改；时间我看完再定，不会因为催就交一版没想清楚的东西。"_s;
        }
        break;
    case CounterStyle::thickBlack:
        switch (request.edge) {
        case CounterEdge::restrained:
            return u"您对质量要求高，这点我一直认同。能不能抽 5 分钟指出最不满意的地方？我今天集中改。"_s;
        case CounterEdge::firm:
            return u"您对质量要求高，这点我一直认同。为了改到您满意，想请您抽 10 分钟指出最不满意的两处，我集中改。今天的结论我顺手整理成纪要发群里，方便大家对齐。"_s;
        case CounterEdge::sharp:
            return u"完全理解您着急，我也想一次改到位。您把最不满意的两处标出来，我今晚集中改；方向上的调整我会在纪要里写清楚是今天新定的，参加"_s +
                   reference + u"的人我也同步一下。"_s;
        }
        break;
    }
    return {};
}

QString genericCounter(const CounterRequest& request, const RuleInputs& in)
{
    const auto& deadline = in.deadline;
    switch (request.style) {
    case CounterStyle::evidence:
        switch (request.edge) {
        case CounterEdge::restrained:
            return in.subject + u"是"_s + in.basis + u"做的。如果有需要调整的地方，麻烦具体指出来，我评估一下"_s +
                   deadline.value_or(u"多久"_s) + u"能改好。"_s;
        case CounterEdge::firm:
            return in.subject + u"是"_s + in.basis + u"做的。如果方向要变，麻烦先把新要求说明确，我再评估"_s +
                   deadline.value_or(u"什么时候"_s) + u"能交到什么程度。"_s;
        case CounterEdge::sharp:
            return in.subject + u"是"_s + in.basis + u"做的。要改可以，先把新要求定下来；在那之前，"_s +
                   (deadline ? *deadline + u"重做"_s : u"重做"_s) + u"不现实。"_s;
        }
        break;
    case CounterStyle::soul:
        switch (request.edge) {
        case CounterEdge::restrained:
            return u"想先确认一下，您觉得主要是哪部分不行？方向还是细节？说清楚了我能改得更准。"_s;
        case CounterEdge::firm:
            return u"想确认一下，具体是哪部分不行？是方向不对，还是细节不够？标准说清楚，这一版才不会白做。"_s;
        case CounterEdge::sharp:
            return u"具体是哪部分不行？标准是什么？标准说不清，"_s +
                   (deadline ? *deadline + u"交几版"_s : u"改几版"_s) + u"也是白做。"_s;
        }
        break;
    case CounterStyle::antiPUA:
        switch (request.edge) {
        case CounterEdge::restrained:
            return u"收到。能具体说说哪里不满意吗？我按您的意见改，时间看完意见再跟您确认。"_s;
        case CounterEdge::firm:
            return in.noun.value_or(u"工作"_s) + u"可以批评，但"_s + in.labels +
                   u"不是能用的反馈。请具体指出问题，我来改；"_s +
                   (deadline ? *deadline + u"能不能交"_s : u"什么时候能交"_s) + u"，取决于改动范围。"_s;
        case CounterEdge::sharp:
            return in.labels +
                   u"是评价，不是反馈。问题请具体列出来，我逐条改；时间我看完再定，不会因为催就交一版没想清楚的东西。"_s;
        }
        break;
    case CounterStyle::thickBlack:
        switch (request.edge) {
        case CounterEdge::restrained:
            return u"您对质量要求高，这点我一直认同。能不能抽 5 分钟指出最不满意的地方？我集中改。"_s;
        case CounterEdge::firm:
            return u"您对质量要求高，这点我一直认同。为了改到您满意，想请您抽 10 分钟指出最不满意的两处，我集中改。结论我会整理成纪要，方便大家对齐。"_s;
        case CounterEdge::sharp:
            return u"完全理解您着急，我也想一次改到位。您把最不满意的两处标出来，我集中改；调整的原因我会写进纪要，同步给相关的人。"_s;
        }
        break;
    }
    return {};
}

// Another version of the same reply, for an odd variant.
QString varyCounter(QString text, CounterStyle style)
{
    switch (style) {
    case CounterStyle::evidence:
        return u"先对一下事实："_s + text;
    case CounterStyle::soul:
        text.replace(u"想确认一下"_s, u"我想问清楚"_s);
        text.replace(u"想先确认一下"_s, u"先问清楚"_s);
        return text;
    case CounterStyle::antiPUA:
        text.replace(u"请具体指出问题"_s, u"具体问题请列出来"_s);
        text.replace(u"能具体说说"_s, u"可以具体说说"_s);
        return text;
    case CounterStyle::thickBlack:
        text.replace(u"这点我一直认同"_s, u"这一点我很佩服"_s);
        return text;
    }
    return text;
}

QString refusalSentence(CounterEdge edge, const std::optional<QString>& deadline)
{
    QString sentence = u"按现在的安排，"_s + deadline.value_or(u"这个时间"_s);
    switch (edge) {
    case CounterEdge::restrained:
        return sentence + u"我这边很难完成。"_s;
    case CounterEdge::firm:
        return sentence + u"我交不了。"_s;
    case CounterEdge::sharp:
        return sentence + u"交不了，这一点没法让步。"_s;
    }
    return sentence;
}

bool isOdd(int variant)
{
    return variant % 2 != 0;
}

QString ruleCounter(const CounterRequest& request)
{
    const RuleInputs inputs = ruleInputs(request);
    QString text = genericCounter(request, inputs);
    if (isOdd(request.variant))
        text = varyCounter(std::move(text), request.style);
    if (!hasDraft(request))
        return text;

    // Polish: the user's own reply sets the stance; the generic text only opens it.
    const auto stance = detectStance(request.draft);
    if (stance.isEmpty())
        return text;
    const auto date = draftDate(request.draft);
    QString result = firstSentence(text);
    if (stance.contains(StanceIntent::refuse))
        result += refusalSentence(request.edge, inputs.deadline);
    if (stance.contains(StanceIntent::delay) || stance.contains(StanceIntent::refuse))
        result += u"请把具体问题列出来，我"_s + date.value_or(u"【待补：能交的时间】"_s) + u"给您改好的版本。"_s;
    if (stance.contains(StanceIntent::clarify))
        result += u"先把需求定下来再动手，避免反复返工。"_s;
    if (stance.contains(StanceIntent::object))
        result += u"需求已经调整过多次，我需要一个确定的版本。"_s;
    if (stance.contains(StanceIntent::needResources))
        result += u"另外需要补充【待补：需要的人手或资源】。"_s;
    return result;
}

} // namespace

const std::array<StanceCue, 5>& stanceCues()
{
    static const std::array<StanceCue, 5> cues{{
        {StanceIntent::refuse,
         requireRegex(
             u"不接|不干|不做|交不了|做不了|干不了|弄不了|搞不了|不可能|没法|办不到|拒绝|别催|做不完|搞不定|不行")},
        {StanceIntent::delay,
         requireRegex(u"来不及|晚点|推迟|改天|(要|得|想|申请|需要|只能)延期|延期到|缓一缓|明天再|下周再|下周|再说")},
        {StanceIntent::object, requireRegex(u"八百遍|一天一个样|反复|又改|又要改|凭什么|不合理|朝令夕改|改来改去")},
        {StanceIntent::needResources, requireRegex(u"人手|没人|资源不够|人不够|加人|预算")},
        {StanceIntent::clarify, requireRegex(u"没想清楚|想清楚|说清楚|到底要|什么意思|定下来|需求不明确")},
    }};
    return cues;
}

const Regex& quotedSpeechPattern()
{
    static const Regex pattern =
        requireRegex(u"你说|又说|还说|却说|说要|说是|你们说|他说|她说|对方|你答应|你们答应|你自己");
    return pattern;
}

const Regex& workNounPattern()
{
    static const Regex pattern = requireRegex(u"方案|文档|代码|设计|报告|需求|进度|数据|版本|稿子|PPT");
    return pattern;
}

const Regex& earlierMeetingPattern()
{
    static const Regex pattern =
        requireRegex(u"(上?周[一二三四五六日天]|昨天|前天|上周|今天上午|今早)(的)?(评审|会上|会议|对齐)");
    return pattern;
}

const Regex& draftDatePattern()
{
    // Compiled once like every lexicon: it holds no state between matches.
    static const Regex pattern = requireRegex(u"(下周[一二三四五六日天]?|明天|后天|周[一二三四五六日天]|月底)");
    return pattern;
}

const QString& sampleHostileMessage()
{
    static const QString sample =
        splitWords(u"这是什么破方案？？做了一周就这？今天下班前必须重新给我一版！").join(QChar(u' '));
    return sample;
}

bool hasDraft(const CounterRequest& request)
{
    return !text::isBlank(request.draft);
}

QList<StanceIntent> detectStance(QStringView text)
{
    QList<QStringView> clauses = stanceClauses(text);
    clauses.removeIf([](QStringView clause) { return quotedSpeechPattern().matchesIn(clause); });
    QList<StanceIntent> stance;
    for (const auto& cue : stanceCues()) {
        for (QStringView clause : clauses) {
            if (cue.regex.matchesIn(clause)) {
                stance.append(cue.intent);
                break;
            }
        }
    }
    return stance;
}

QStringList detectTactics(QStringView incoming)
{
    const auto analysis = ThornDetector::analyze(incoming);
    auto hasKind = [&](std::initializer_list<Thorn::Kind> kinds) {
        for (const Thorn& thorn : analysis.thorns) {
            for (Thorn::Kind kind : kinds) {
                if (thorn.kind == kind)
                    return true;
            }
        }
        return false;
    };
    QStringList labels;
    if (hasKind({Thorn::Kind::insult, Thorn::Kind::rhetorical, Thorn::Kind::sarcasm}))
        labels.append(u"贬低劳动"_s);
    if (analysis.tags.contains(ToneTag::highUrgency) || analysis.tags.contains(ToneTag::urging))
        labels.append(u"制造紧迫"_s);
    if (hasKind({Thorn::Kind::threat}))
        labels.append(u"施压威胁"_s);
    if (hasKind({Thorn::Kind::impatience}))
        labels.append(u"不让解释"_s);
    return labels;
}

QString firstSentence(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text[i];
        if (unit == QChar(u'。') || unit == QChar(u'？') || unit == QChar(u'！'))
            return text.left(i + 1).toString();
    }
    return text.toString();
}

QString fallbackCounter(const CounterRequest& request)
{
    if (hasDraft(request) || isOdd(request.variant))
        return ruleCounter(request);
    const QString words = splitWords(request.context.incoming).join(QChar(u' '));
    if (text::canonicallyEqual(words, sampleHostileMessage()))
        return cannedCounter(request);
    return ruleCounter(request);
}

std::optional<QString> stanceSummary(QStringView draft)
{
    const auto stance = detectStance(draft);
    QStringList phrases;
    if (stance.contains(StanceIntent::refuse))
        phrases.append(u"不接现在的要求"_s);
    if (stance.contains(StanceIntent::delay)) {
        const auto date = draftDate(draft);
        phrases.append(date ? *date + u"给"_s : u"要更多时间"_s);
    }
    if (stance.contains(StanceIntent::clarify))
        phrases.append(u"先把需求定下来"_s);
    if (stance.contains(StanceIntent::object))
        phrases.append(u"对反复修改有异议"_s);
    if (stance.contains(StanceIntent::needResources))
        phrases.append(u"要人手或资源"_s);
    if (phrases.isEmpty())
        return std::nullopt;
    return phrases.join(u"，"_s);
}

QString counterTip(const CounterRequest& request)
{
    switch (request.style) {
    case CounterStyle::evidence:
        return u"用对方认过的事实说话，把时间的决定权拿回来"_s;
    case CounterStyle::soul:
        return u"把模糊的指责逼成具体问题，球回到对方脚下"_s;
    case CounterStyle::antiPUA: {
        const QStringList tactics = detectTactics(request.context.incoming);
        if (tactics.isEmpty())
            return u"只接合理诉求，不接定性"_s;
        return u"对方套路："_s + tactics.join(u" + "_s) + u"。"_s + u"只接合理诉求，不接定性"_s;
    }
    case CounterStyle::thickBlack:
        return u"面子给足，把球踢回去，再留个痕"_s;
    }
    return {};
}

} // namespace wexora
