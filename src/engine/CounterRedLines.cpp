#include "engine/CounterRedLines.h"

#include "base/TextUnits.h"
#include "engine/SoftenerTextUnits.h"

#include <utility>
#include <vector>

namespace wexora {

namespace {

bool isOneOf(QStringView character, std::initializer_list<char16_t> set)
{
    if (character.size() != 1)
        return false;
    for (char16_t unit : set) {
        if (character.front() == QChar(unit))
            return true;
    }
    return false;
}

bool isClauseEnd(QStringView character)
{
    return isOneOf(character, {u'，', u',', u'；', u';', u'。', u'？', u'！', u'?', u'!'});
}

bool isCounterSentenceEnd(QStringView character)
{
    return isOneOf(character, {u'。', u'？', u'！', u'?', u'!'});
}

// Trims single-unit characters of `set` from both ends.
QString trimmedOf(QStringView text, std::initializer_list<char16_t> set)
{
    auto inSet = [&](QChar unit) {
        for (char16_t member : set) {
            if (unit == QChar(member))
                return true;
        }
        return false;
    };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && inSet(text[begin]))
        ++begin;
    while (end > begin && inSet(text[end - 1]))
        --end;
    return text.mid(begin, end - begin).toString();
}

QString trimmedSeparators(QStringView text)
{
    return trimmedOf(text, {u'，', u',', u'；', u';', u'、', u' '});
}

bool endsWithSentenceEnd(QStringView text)
{
    if (text.isEmpty())
        return false;
    const auto bounds = text::characterBoundaries(text);
    const qsizetype lastStart = bounds[bounds.size() - 2];
    return isCounterSentenceEnd(text.mid(lastStart));
}

} // namespace

const std::array<RedLineLexiconEntry, 3>& redLineLexicon()
{
    static const std::array<RedLineLexiconEntry, 3> lexicon{{
        {RedLineHit::Kind::personalAttack,
         requireRegex(
             uR"re((你|你们)?(是不是)?脑子(有|进|出)?(问题|病|水|坑)|没长脑子|猪脑子|你是不是(傻|蠢|有病)|(你|你们)(真)?(蠢|傻)|白痴|智障|脑残|废物|蠢货|傻[逼瓜子]|神经病|有病吧|王八蛋|混蛋|去死|滚(蛋|出去|开)|他妈的?|妈的|操你|草你|你妈(?!妈)|\bsb\b|\btmd\b|\bnmsl\b|\bcnm\b)re",
             RegexOption::caseInsensitive)},
        {RedLineHit::Kind::threat, requireRegex(u"后果自负|等着瞧|走着瞧|别怪我不客气|让你好看|曝光你|弄死你|告死你",
                                                RegexOption::caseInsensitive)},
        {RedLineHit::Kind::discrimination,
         requireRegex(u"(女人|女的|老女人|外地人|乡下人|农村人|老家伙)(就是|懂什么|懂个)|乡巴佬|残废",
                      RegexOption::caseInsensitive)},
    }};
    return lexicon;
}

const Regex& placeholderPattern()
{
    static const Regex pattern = requireRegex(u"【待补：([^】]+)】");
    return pattern;
}

QString maskQuotations(QStringView text)
{
    QString masked;
    masked.reserve(text.size());
    int depth = 0;
    const auto bounds = text::characterBoundaries(text);
    for (size_t i = 1; i < bounds.size(); ++i) {
        const QStringView character = text.mid(bounds[i - 1], bounds[i] - bounds[i - 1]);
        if (isOneOf(character, {u'「', u'“'})) {
            masked.append(character);
            ++depth;
        } else if (isOneOf(character, {u'」', u'”'})) {
            masked.append(character);
            if (depth > 0)
                --depth;
        } else if (depth == 0) {
            masked.append(character);
        } else {
            masked.append(QString(character.size(), QChar(u' ')));
        }
    }
    return masked;
}

QList<RedLineHit> findRedLines(QStringView text)
{
    const QString masked = maskQuotations(text);
    QList<RedLineHit> hits;
    std::vector<std::pair<qsizetype, qsizetype>> taken;
    for (const auto& entry : redLineLexicon()) {
        entry.regex.forEachMatch(masked, [&](const RegexMatch& match) {
            if (match.length() == 0)
                return true;
            for (const auto& [start, end] : taken) {
                if (match.start() < end && start < match.end())
                    return true;
            }
            taken.emplace_back(match.start(), match.end());
            hits.append(RedLineHit{entry.kind, text.mid(match.start(), match.length()).toString()});
            return true;
        });
    }
    return hits;
}

QString stripRedLines(QStringView text)
{
    if (findRedLines(text).isEmpty())
        return text.toString();

    QString result;
    qsizetype bodyStart = 0;
    const auto bounds = text::characterBoundaries(text);
    for (size_t i = 1; i < bounds.size(); ++i) {
        const QStringView character = text.mid(bounds[i - 1], bounds[i] - bounds[i - 1]);
        if (!isClauseEnd(character))
            continue;
        const QStringView body = text.mid(bodyStart, bounds[i - 1] - bodyStart);
        bodyStart = bounds[i];
        if (findRedLines(body).isEmpty()) {
            result.append(body);
            result.append(character);
        } else if (isCounterSentenceEnd(character)) {
            // The dropped clause ended a sentence: the sentence still ends here.
            result = trimmedSeparators(result);
            if (!result.isEmpty() && !endsWithSentenceEnd(result))
                result.append(character);
        }
    }
    const QStringView finalClause = text.mid(bodyStart);
    if (findRedLines(finalClause).isEmpty())
        result.append(finalClause);

    result = trimmedSeparators(result);
    if (result.isEmpty())
        return result;
    return Softener::ensureFinalPunctuation(result);
}

QStringList findPlaceholders(QStringView text)
{
    QStringList labels;
    placeholderPattern().forEachMatch(text, [&](const RegexMatch& match) {
        const QStringView label = match.captured(text, 1);
        for (const QString& known : labels) {
            if (text::canonicallyEqual(known, label))
                return true;
        }
        labels.append(label.toString());
        return true;
    });
    return labels;
}

std::optional<QString> cleanStance(const std::optional<QString>& stance)
{
    if (!stance)
        return std::nullopt;
    QString line = text::trimmedWhitespaceAndNewlines(*stance);
    for (QStringView prefix : {u"立场没变：", u"立场没变:", u"立场：", u"立场:"}) {
        if (line.startsWith(prefix))
            line = text::trimmedWhitespace(QStringView(line).mid(prefix.size()));
    }
    line = trimmedOf(line, {u'。', u'．', u'.', u' '});
    if (line.isEmpty() || text::characterCount(line) > 40)
        return std::nullopt;
    return line;
}

} // namespace wexora
