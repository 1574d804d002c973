#include "engine/SoftenerTextUnits.h"

#include "base/TextUnits.h"
#include "engine/ReferenceMode.h"
#include "engine/SoftenerLexicons.h"
#include "engine/TextPresence.h"

#include <algorithm>

namespace wexora::Softener {

namespace {

bool isSentenceEnd(QStringView character)
{
    static constexpr char16_t marks[] = u"。！？!?；;";
    if (character.size() == 1 && std::u16string_view(marks).find(character[0].unicode()) != std::u16string_view::npos)
        return true;
    // A line break ends a sentence, also when it comes as "\r\n" (one character).
    return character == u"\n" || character == u"\r\n";
}

bool isClosingMark(QStringView character)
{
    return character != u"\n" && character != u"\r\n" && isSentenceEnd(character);
}

bool isClauseSeparator(QStringView character)
{
    return character == u"，" || character == u"," || character == u"、";
}

bool isAsciiDigit(QStringView character)
{
    return character.size() == 1 && character[0] >= u'0' && character[0] <= u'9';
}

// Whether a piece holds closing marks only. Each closing mark is a character of its own, so that is
// a piece whose units all are closing marks; reference mode asks the break iterator.
bool closingMarksOnly(const QString& piece)
{
    if (!ReferenceMode::active()) {
        return std::all_of(piece.begin(), piece.end(), [](QChar unit) { return isClosingMark(QStringView(&unit, 1)); });
    }
    const QStringList chars = text::characters(piece);
    return std::all_of(chars.begin(), chars.end(), [](const QString& c) { return isClosingMark(c); });
}

} // namespace

QStringList splitSentences(QStringView text)
{
    QStringList pieces;
    const auto bounds = text::characterBoundaries(text);
    qsizetype pieceStart = 0;
    auto close = [&](qsizetype end) {
        const QString piece = text::trimmedWhitespaceAndNewlines(text.mid(pieceStart, end - pieceStart));
        if (!piece.isEmpty())
            pieces.append(piece);
        pieceStart = end;
    };
    for (size_t i = 1; i < bounds.size(); ++i) {
        if (isSentenceEnd(text.mid(bounds[i - 1], bounds[i] - bounds[i - 1])))
            close(bounds[i]);
    }
    close(text.size());

    // A piece of closing marks only belongs to the sentence before it.
    QStringList sentences;
    for (const QString& piece : std::as_const(pieces)) {
        if (closingMarksOnly(piece) && !sentences.isEmpty())
            sentences.last() += piece;
        else
            sentences.append(piece);
    }
    return sentences;
}

QStringList splitClauses(QStringView sentence)
{
    QStringList clauses;
    const auto bounds = text::characterBoundaries(sentence);
    const auto characterAt = [&](size_t index) {
        return sentence.mid(bounds[index], bounds[index + 1] - bounds[index]);
    };
    const size_t count = bounds.size() - 1;
    qsizetype clauseStart = 0;
    for (size_t i = 0; i < count; ++i) {
        const QStringView c = characterAt(i);
        if (!isClauseSeparator(c))
            continue;
        if (c == u"," && i > 0 && i + 1 < count && isAsciiDigit(characterAt(i - 1)) && isAsciiDigit(characterAt(i + 1)))
            continue; // a thousands separator, as in 1,000
        clauses.append(sentence.mid(clauseStart, bounds[i + 1] - clauseStart).toString());
        clauseStart = bounds[i + 1];
    }
    if (clauseStart < sentence.size())
        clauses.append(sentence.mid(clauseStart).toString());
    return clauses;
}

QStringList clauseUnits(QStringView text)
{
    // Every clause is cut from the text, so the text's marks cover it.
    const TextPresence presence = TextPresence::of(text);
    QStringList units;
    for (const QString& sentence : splitSentences(text)) {
        for (const QString& clause : splitClauses(sentence)) {
            const QString unit =
                trailingPunctuationRunFilter().replaceAll(trailingPunctuation(), clause, u"", presence);
            if (!unit.isEmpty())
                units.append(unit);
        }
    }
    return units;
}

QString ensureFinalPunctuation(QStringView text)
{
    const QString trimmed = text::trimmedCharacters(text, u"，、, ");
    if (trimmed.isEmpty())
        return trimmed;
    const QString last = text::suffixCharacters(trimmed, 1);
    if (last == u"。" || last == u"？" || last == u"！")
        return trimmed;
    return trimmed + u'。';
}

QString removeCommas(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (QChar unit : text) {
        if (unit != u'，' && unit != u',' && unit != u'、')
            out += unit;
    }
    return out;
}

} // namespace wexora::Softener
