#include "engine/NameMasking.h"

#include "base/Regex.h"
#include "base/TextUnits.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace wexora {

namespace {

const Regex& mentionExpression()
{
    static const Regex regex = requireRegex(uR"(@[^\s，。！？,.!?@]{1,16})");
    return regex;
}

// The text being masked, cut into plain runs and placeholders already put in. Names are only
// searched and replaced inside plain runs, so a placeholder never gets masked a second time
// (a member called "P1", or a mention "@P", would otherwise rewrite "〔P1〕" or "@P1").
struct Segment {
    QString text;
    bool placeholder = false;
};

bool containsInPlain(const QList<Segment>& segments, const QString& name)
{
    return std::any_of(segments.begin(), segments.end(),
                       [&](const Segment& segment) { return !segment.placeholder && segment.text.contains(name); });
}

QList<Segment> replaceInPlain(const QList<Segment>& segments, const QString& name, const QString& placeholder)
{
    QList<Segment> out;
    out.reserve(segments.size());
    for (const Segment& segment : segments) {
        if (segment.placeholder) {
            out.append(segment);
            continue;
        }
        qsizetype from = 0;
        for (qsizetype at = segment.text.indexOf(name); at >= 0; at = segment.text.indexOf(name, from)) {
            if (at > from)
                out.append({segment.text.mid(from, at - from), false});
            out.append({placeholder, true});
            from = at + name.size();
        }
        if (from < segment.text.size())
            out.append({segment.text.mid(from), false});
    }
    return out;
}

QString joined(const QList<Segment>& segments)
{
    QString text;
    for (const Segment& segment : segments)
        text += segment.text;
    return text;
}

QString newPlaceholder(const QString& name, const MaskMap& map)
{
    const QString n = QString::number(map.size() + 1);
    return name.startsWith(u'@') ? u"@P"_s + n : u"〔P"_s + n + u"〕"_s;
}

void sortLongestFirst(QStringList& names)
{
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return text::characterCount(a) > text::characterCount(b);
    });
}

} // namespace

QString maskNames(QStringView text, const QStringList& memberNames, MaskMap& map)
{
    QList<Segment> segments{{text.toString(), false}};

    QStringList mentions;
    mentionExpression().forEachMatch(text, [&](const RegexMatch& match) {
        mentions.append(match.captured(text).toString());
        return true;
    });
    sortLongestFirst(mentions);
    // The placeholder the map already holds for a name, else a new one, recorded in the map.
    const auto placeholderFor = [&map](const QString& name) {
        QString placeholder = map.placeholderFor(name).value_or(QString());
        if (placeholder.isEmpty()) {
            placeholder = newPlaceholder(name, map);
            map.insert(name, placeholder);
        }
        return placeholder;
    };
    for (const QString& mention : mentions) {
        if (mention.isEmpty())
            continue;
        segments = replaceInPlain(segments, mention, placeholderFor(mention));
    }

    QStringList names;
    for (const QString& name : memberNames) {
        if (text::characterCount(name) > 1)
            names.append(name);
    }
    sortLongestFirst(names);
    for (const QString& name : names) {
        if (!containsInPlain(segments, name))
            continue;
        segments = replaceInPlain(segments, name, placeholderFor(name));
    }
    return joined(segments);
}

QString restoreNames(QStringView text, const MaskMap& map)
{
    QList<ReplacementPair> pairs;
    for (const ReplacementPair& entry : map.entries()) {
        if (!entry.second.isEmpty())
            pairs.append(entry);
    }
    if (pairs.isEmpty())
        return text.toString();
    sortReplacementsLongestFirst(pairs);

    // One pass from left to right: a restored name is never searched again, so a name that looks
    // like another placeholder comes back as it was.
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const auto hit = std::find_if(pairs.cbegin(), pairs.cend(),
                                      [&](const ReplacementPair& pair) { return text.mid(i).startsWith(pair.second); });
        if (hit != pairs.cend()) {
            out += hit->first;
            i += hit->second.size();
        } else {
            out += text[i];
            ++i;
        }
    }
    return out;
}

std::optional<QString> restoredText(const std::optional<QString>& text, const MaskMap* map)
{
    if (!text || !map)
        return text;
    return restoreNames(*text, *map);
}

QStringList restoredList(const QStringList& texts, const MaskMap* map)
{
    if (!map)
        return texts;
    QStringList restored;
    restored.reserve(texts.size());
    for (const QString& text : texts)
        restored.append(restoreNames(text, *map));
    return restored;
}

} // namespace wexora
