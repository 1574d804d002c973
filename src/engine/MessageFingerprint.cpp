#include "engine/MessageFingerprint.h"

#include "base/TextUnits.h"
#include "platform/Crypto.h"

#include <unicode/uchar.h>

namespace wexora {

namespace {

bool isSeparatorScalar(char32_t scalar)
{
    return text::isWhitespace(scalar) || text::isNewline(scalar);
}

// Whether every character of the text is a single UTF-16 unit, or a CR LF pair, so separators can
// be told unit by unit. A cluster can only join a separator to a neighbour through an extending
// mark, a joiner, a spacing mark or a prepended character; texts with none of those (and no
// surrogates) split the same unit by unit as cluster by cluster.
bool unitsAreCharacters(QStringView text)
{
    for (QChar c : text) {
        const char16_t unit = c.unicode();
        if (unit < 0x300)
            continue;
        if (QChar::isSurrogate(unit))
            return false;
        switch (u_getIntPropertyValue(unit, UCHAR_GRAPHEME_CLUSTER_BREAK)) {
        case U_GCB_EXTEND:
        case U_GCB_ZWJ:
        case U_GCB_SPACING_MARK:
        case U_GCB_PREPEND:
            return false;
        default:
            break;
        }
    }
    return true;
}

// Calls visit(word) for every word in order.
template <typename Visit>
void forEachWord(QStringView text, Visit&& visit)
{
    if (unitsAreCharacters(text)) {
        qsizetype start = -1;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const bool separator = isSeparatorScalar(text[i].unicode());
            if (separator && start >= 0) {
                visit(text.mid(start, i - start));
                start = -1;
            } else if (!separator && start < 0) {
                start = i;
            }
        }
        if (start >= 0)
            visit(text.mid(start));
        return;
    }
    const auto bounds = text::characterBoundaries(text);
    qsizetype start = -1;
    for (size_t b = 1; b < bounds.size(); ++b) {
        const qsizetype from = bounds[b - 1];
        const bool separator = text::isWhitespaceCharacter(text.mid(from, bounds[b] - from));
        if (separator && start >= 0) {
            visit(text.mid(start, from - start));
            start = -1;
        } else if (!separator && start < 0) {
            start = from;
        }
    }
    if (start >= 0)
        visit(text.mid(start));
}

} // namespace

QStringList splitWords(QStringView text)
{
    QStringList words;
    forEachWord(text, [&](QStringView word) { words.append(word.toString()); });
    return words;
}

QString messageFingerprint(QStringView text)
{
    QString joined;
    joined.reserve(text.size());
    forEachWord(text, [&](QStringView word) {
        if (!joined.isEmpty())
            joined.append(u' ');
        joined.append(word);
    });
    const QByteArray digest = crypto::sha256(joined.toUtf8());
    return QString::fromLatin1(digest.left(8).toHex());
}

} // namespace wexora
