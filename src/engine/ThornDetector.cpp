#include "engine/ThornDetector.h"

#include "engine/ThornLexicon.h"
#include "engine/ThornPrefilter.h"

#include <QtCore/QStringList>

#include <algorithm>

namespace wexora {

using namespace Qt::StringLiterals;

namespace {

bool isPrivateUse(char16_t unit)
{
    return unit >= ThornDetector::kMaskBase && unit <= ThornDetector::kMaskLast;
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
        if (masked.saved.size() + match.length() > ThornDetector::kMaskCapacity)
            return false;
        for (qsizetype i = match.start(); i < match.end(); ++i) {
            masked.saved.append(text[i]);
            masked.text[i] = QChar(static_cast<char16_t>(ThornDetector::kMaskBase + masked.saved.size() - 1));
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
    static const QString text = ThornLexicon::conditionalThreat().text.toString();
    return text;
}

const QString& ThornDetector::combinedPattern()
{
    static const QString text = [] {
        const auto& entries = ThornLexicon::entries();
        QStringList parts;
        for (size_t i = 0; i + 1 < entries.size(); ++i)
            parts.append(entries[i].expression.text());
        return parts.join(u'|');
    }();
    return text;
}

const std::vector<ThornDetector::Pattern>& ThornDetector::patterns()
{
    static const std::vector<Pattern> compiled = [] {
        std::vector<Pattern> p;
        for (const ThornLexicon::Entry& entry : ThornLexicon::entries())
            p.push_back({entry.kind, entry.expression.compile(RegexOption::caseInsensitive)});
        return p;
    }();
    return compiled;
}

const Regex& ThornDetector::allowList()
{
    static const Regex regex = ThornLexicon::allowList().compile(RegexOption::none);
    return regex;
}

const Regex& ThornDetector::urgency()
{
    static const Regex regex = ThornLexicon::urgency().compile(RegexOption::caseInsensitive);
    return regex;
}

ThornDetector::Masked ThornDetector::maskAllowListed(QStringView text)
{
    if (containsPrivateUse(text))
        return {text.toString(), {}};
    const ThornPrefilter& prefilter = ThornPrefilter::instance();
    ThornPrefilter::Presence presence;
    prefilter.mark(text, presence);
    const auto possible = prefilter.possible(ThornPrefilter::kAllowListTarget, presence);
    if (!possible.any())
        return {text.toString(), {}};
    return maskMatches(text, prefilter.expression(ThornPrefilter::kAllowListTarget, allowList(), possible));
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
    const auto allowListed = possibleAlternatives[ThornPrefilter::kAllowListTarget];
    if (!presence.privateUse() && allowListed.any()) {
        masked = maskMatches(text, prefilter.expression(ThornPrefilter::kAllowListTarget, allowList(), allowListed));
        if (!masked.saved.isEmpty())
            searched = masked.text;
    }

    // Kept ranges stay sorted by start; they never overlap, so the only candidate for an overlap
    // with a new range is the last kept range that starts before the new one ends.
    std::vector<Kept> kept;
    const auto& lexicon = patterns();
    for (size_t entry = 0; entry < lexicon.size(); ++entry) {
        const auto possible = possibleAlternatives[entry];
        if (!possible.any())
            continue;
        const Pattern& pattern = lexicon[entry];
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
        const auto possible = possibleAlternatives[ThornPrefilter::kUrgencyTarget];
        return possible.any() &&
               prefilter.expression(ThornPrefilter::kUrgencyTarget, urgency(), possible).matchesIn(text);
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
