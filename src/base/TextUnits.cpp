#include "base/TextUnits.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

#include <array>
#include <memory>

namespace wexora::text {

namespace {

icu::UnicodeString alias(QStringView text)
{
    return icu::UnicodeString(false, reinterpret_cast<const UChar*>(text.utf16()), static_cast<int32_t>(text.size()));
}

// Character break iterators are not thread-safe; cloning a prototype is much cheaper than creating one.
std::unique_ptr<icu::BreakIterator> characterIterator()
{
    static const std::unique_ptr<icu::BreakIterator> prototype = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status))
            qFatal("TextUnits: no character break iterator: %s", u_errorName(status));
        return it;
    }();
    return std::unique_ptr<icu::BreakIterator>(prototype->clone());
}

// One bit per BMP unit: set when the unit is a character of its own whatever surrounds it.
const std::array<quint64, 1024>& ownCharacterUnits()
{
    static const std::array<quint64, 1024> bits = [] {
        std::array<quint64, 1024> table{};
        for (UChar32 c = 0; c < 0x10000; ++c) {
            if ((c >= 0xD800 && c <= 0xDFFF) || c == u'\r')
                continue;
            const auto gcb = u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK);
            if (gcb == U_GCB_OTHER || gcb == U_GCB_CONTROL || gcb == U_GCB_LF)
                table[static_cast<size_t>(c) >> 6] |= quint64{1} << (c & 63);
        }
        return table;
    }();
    return bits;
}

template <typename InSet>
QString trimmedBy(QStringView text, InSet inSet)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end) {
        char32_t c = text[begin].unicode();
        qsizetype width = 1;
        if (QChar::isHighSurrogate(c) && begin + 1 < end && text[begin + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[begin].unicode(), text[begin + 1].unicode());
            width = 2;
        }
        if (!inSet(c))
            break;
        begin += width;
    }
    while (end > begin) {
        char32_t c = text[end - 1].unicode();
        qsizetype width = 1;
        if (QChar::isLowSurrogate(c) && end - 2 >= begin && text[end - 2].isHighSurrogate()) {
            c = QChar::surrogateToUcs4(text[end - 2].unicode(), text[end - 1].unicode());
            width = 2;
        }
        if (!inSet(c))
            break;
        end -= width;
    }
    return text.mid(begin, end - begin).toString();
}

} // namespace

bool unitsAreCharacters(QStringView text)
{
    const auto& bits = ownCharacterUnits();
    for (QChar c : text) {
        const char16_t unit = c.unicode();
        if (!((bits[unit >> 6] >> (unit & 63)) & 1))
            return false;
    }
    return true;
}

std::vector<qsizetype> characterBoundaries(QStringView text)
{
    if (!unitsAreCharacters(text))
        return breakIteratorBoundaries(text);
    std::vector<qsizetype> bounds(static_cast<size_t>(text.size()) + 1);
    for (qsizetype i = 0; i <= text.size(); ++i)
        bounds[static_cast<size_t>(i)] = i;
    return bounds;
}

std::vector<qsizetype> breakIteratorBoundaries(QStringView text)
{
    std::vector<qsizetype> bounds;
    bounds.reserve(static_cast<size_t>(text.size()) + 1);
    auto it = characterIterator();
    const icu::UnicodeString input = alias(text);
    it->setText(input);
    for (int32_t pos = it->first(); pos != icu::BreakIterator::DONE; pos = it->next())
        bounds.push_back(pos);
    if (bounds.empty())
        bounds.push_back(0);
    return bounds;
}

qsizetype characterCount(QStringView text)
{
    if (unitsAreCharacters(text))
        return text.size();
    return static_cast<qsizetype>(characterBoundaries(text).size()) - 1;
}

QStringList characters(QStringView text)
{
    const auto bounds = characterBoundaries(text);
    QStringList out;
    out.reserve(static_cast<qsizetype>(bounds.size()) - 1);
    for (size_t i = 1; i < bounds.size(); ++i)
        out.append(text.mid(bounds[i - 1], bounds[i] - bounds[i - 1]).toString());
    return out;
}

QString prefixCharacters(QStringView text, qsizetype n)
{
    if (n <= 0)
        return {};
    if (unitsAreCharacters(text))
        return text.left(n).toString();
    const auto bounds = characterBoundaries(text);
    if (static_cast<size_t>(n) >= bounds.size())
        return text.toString();
    return text.left(bounds[static_cast<size_t>(n)]).toString();
}

QString suffixCharacters(QStringView text, qsizetype n)
{
    if (n <= 0)
        return {};
    if (unitsAreCharacters(text))
        return text.right(n).toString();
    const auto bounds = characterBoundaries(text);
    if (static_cast<size_t>(n) >= bounds.size())
        return text.toString();
    return text.mid(bounds[bounds.size() - 1 - static_cast<size_t>(n)]).toString();
}

char32_t firstScalar(QStringView text)
{
    if (text.isEmpty())
        return 0;
    const char16_t high = text[0].unicode();
    if (QChar::isHighSurrogate(high) && text.size() > 1 && QChar::isLowSurrogate(text[1].unicode()))
        return QChar::surrogateToUcs4(high, text[1].unicode());
    return high;
}

bool containsLetterOrNumber(QStringView text)
{
    const auto bounds = characterBoundaries(text);
    for (size_t i = 1; i < bounds.size(); ++i) {
        const auto c = static_cast<UChar32>(firstScalar(text.mid(bounds[i - 1], bounds[i] - bounds[i - 1])));
        if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE)
            return true;
    }
    return false;
}

qsizetype scalarCount(QStringView text)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        ++count;
    }
    return count;
}

bool isWhitespace(char32_t scalar)
{
    return u_isUWhiteSpace(static_cast<UChar32>(scalar));
}

bool isNewline(char32_t scalar)
{
    return (scalar >= 0x0A && scalar <= 0x0D) || scalar == 0x85 || scalar == 0x2028 || scalar == 0x2029;
}

bool isWhitespaceCharacter(QStringView character)
{
    const char32_t first = firstScalar(character);
    return !character.isEmpty() && (isWhitespace(first) || isNewline(first));
}

bool inWhitespaceSet(char32_t scalar)
{
    return scalar == 0x09 || u_charType(static_cast<UChar32>(scalar)) == U_SPACE_SEPARATOR;
}

bool inWhitespaceAndNewlineSet(char32_t scalar)
{
    if ((scalar >= 0x0A && scalar <= 0x0D) || scalar == 0x85 || scalar == 0x09)
        return true;
    const auto type = u_charType(static_cast<UChar32>(scalar));
    return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

QString trimmedWhitespace(QStringView text)
{
    return trimmedBy(text, inWhitespaceSet);
}

QString trimmedWhitespaceAndNewlines(QStringView text)
{
    return trimmedBy(text, inWhitespaceAndNewlineSet);
}

QString trimmedCharacters(QStringView text, QStringView set)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && set.contains(text[begin]))
        ++begin;
    while (end > begin && set.contains(text[end - 1]))
        --end;
    return text.mid(begin, end - begin).toString();
}

bool isBlank(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i].unicode(), text[i + 1].unicode());
            ++i;
        }
        if (!inWhitespaceAndNewlineSet(c))
            return false;
    }
    return true;
}

QString nfc(QStringView text)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status))
        return text.toString();
    const icu::UnicodeString input = alias(text);
    if (normalizer->isNormalized(input, status) && U_SUCCESS(status))
        return text.toString();
    status = U_ZERO_ERROR;
    const icu::UnicodeString out = normalizer->normalize(input, status);
    if (U_FAILURE(status))
        return text.toString();
    return QString(reinterpret_cast<const QChar*>(out.getBuffer()), out.length());
}

bool canonicallyEqual(QStringView a, QStringView b)
{
    if (a == b)
        return true;
    return nfc(a) == nfc(b);
}

} // namespace wexora::text
