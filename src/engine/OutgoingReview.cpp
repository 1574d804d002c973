#include "engine/OutgoingReview.h"

#include "base/Regex.h"
#include "base/TextUnits.h"
#include "engine/RantConversion.h"
#include "engine/RantIntent.h"
#include "engine/ThornDetector.h"

#include <QtCore/QList>

#include <unicode/uchar.h>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace wexora {

namespace {

bool isPieceMark(QStringView character)
{
    // "\r\n" is one character; it breaks a line just as "\n" does, as in the softener's sentence split.
    static const QStringList marks{u"。"_s, u"！"_s, u"？"_s, u"；"_s, u"，"_s,  u"!"_s,
                                   u"?"_s,  u";"_s,  u","_s,  u"\n"_s, u"\r\n"_s};
    return marks.contains(character);
}

bool hasThorn(QStringView text)
{
    return !ThornDetector::analyze(text).thorns.isEmpty();
}

bool endsWithAny(QStringView text, std::initializer_list<QStringView> endings)
{
    const QString last = text::suffixCharacters(text, 1);
    return std::any_of(endings.begin(), endings.end(), [&last](QStringView e) { return last == e; });
}

} // namespace

QString OutgoingReview::fallbackSentence()
{
    return RantConversion::ventOnlyMessage();
}

QStringList OutgoingReview::splitDraftPieces(QStringView text)
{
    QStringList pieces;
    QString current;
    for (const QString& character : text::characters(text)) {
        current += character;
        if (isPieceMark(character)) {
            pieces.append(current);
            current.clear();
        }
    }
    if (!current.isEmpty())
        pieces.append(current);
    return pieces;
}

QString OutgoingReview::normalizePunctuation(QStringView input)
{
    static const Regex exclamationRun = requireRegex(u"[！!]{2,}");
    static const Regex questionRun = requireRegex(u"[？?]{2,}");
    static const Regex finalExclamation = requireRegex(u"[！!]$");

    QString text = text::trimmedWhitespaceAndNewlines(input);
    text = exclamationRun.replaceAll(text, u"！");
    text = questionRun.replaceAll(text, u"？");
    text = finalExclamation.replaceAll(text, u"。");
    if (endsWithAny(text, {u"，", u",", u"；", u";"})) {
        const QString last = text::suffixCharacters(text, 1);
        text.chop(last.size());
        text += u"。"_s;
    }
    if (!text.isEmpty() && !endsWithAny(text, {u"。", u"？", u"?", u"！", u"!"}))
        text += u"。"_s;
    return text;
}

QString OutgoingReview::coolCheckSuggestion(QStringView draft, RantTone tone)
{
    QStringList kept;
    bool anyThorny = false;
    for (const QString& rawPiece : splitDraftPieces(draft)) {
        const QString piece = text::trimmedWhitespaceAndNewlines(rawPiece);
        // Punctuation, blanks and symbols alone say nothing worth keeping.
        if (!text::containsLetterOrNumber(piece))
            continue;
        if (hasThorn(piece))
            anyThorny = true;
        else
            kept.append(piece);
    }

    QString result;
    if (!anyThorny) {
        result = normalizePunctuation(kept.join(QString()));
    } else {
        const QString keptText = kept.join(QString());

        // A refusal or a request for time the user already put calmly is not stated a second time.
        QList<RantIntent> alreadyKept;
        for (const RantConversion::IntentCue& cue : RantConversion::intentCues()) {
            if ((cue.intent == RantIntent::refuse || cue.intent == RantIntent::delay) &&
                cue.pattern.matchesIn(keptText))
                alreadyKept.append(cue.intent);
        }

        QList<RantIntent> intents;
        for (const RantConversion::IntentCue& cue : RantConversion::intentCues()) {
            if (cue.pattern.matchesIn(draft))
                intents.append(cue.intent);
        }
        if (intents.isEmpty())
            intents.append(RantIntent::vent);
        intents.removeIf([&alreadyKept](RantIntent i) { return alreadyKept.contains(i); });
        if (intents.isEmpty())
            intents.append(RantIntent::vent);

        const QString conversion = RantConversion::convert(draft, tone, intents);
        QString body = conversion;
        for (RantTone openingTone : allCases<RantTone>()) {
            const QString opening = RantConversion::opening(openingTone);
            if (body.startsWith(opening))
                body.remove(0, opening.size());
        }

        const bool ventOnly =
            std::all_of(intents.cbegin(), intents.cend(), [](RantIntent i) { return i == RantIntent::vent; });

        if (!kept.isEmpty()) {
            result = normalizePunctuation(keptText);
            if (!ventOnly && !body.isEmpty() && body != fallbackSentence())
                result += body;
        } else if (ventOnly || body.isEmpty()) {
            result = fallbackSentence();
        } else {
            result = conversion;
        }
    }

    if (hasThorn(result))
        return fallbackSentence();
    return result;
}

} // namespace wexora
