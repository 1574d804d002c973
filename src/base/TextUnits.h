#pragma once

// How this engine counts and compares text. Positions are UTF-16 code units (QString indexes);
// "characters" are user-perceived characters (extended grapheme clusters); two texts are the same
// text when they are canonically equivalent (equal in NFC).

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QStringView>

#include <vector>

namespace wexora::text {

// Number of user-perceived characters.
qsizetype characterCount(QStringView text);
// UTF-16 offsets of every character boundary, from 0 to text.size() inclusive.
std::vector<qsizetype> characterBoundaries(QStringView text);
// The same boundaries, always from ICU's character break iterator (the reference for the quick path).
std::vector<qsizetype> breakIteratorBoundaries(QStringView text);
// Whether every UTF-16 unit is a character of its own: each unit's grapheme break property is Other,
// Control or LF (no surrogate, no CR), and no rule of extended grapheme clusters joins two such units.
// Such texts are counted without the break iterator.
bool unitsAreCharacters(QStringView text);
// The characters of the text, each as its own string.
QStringList characters(QStringView text);
// The first / last n characters (the whole text when it has fewer).
QString prefixCharacters(QStringView text, qsizetype n);
QString suffixCharacters(QStringView text, qsizetype n);

// Number of Unicode scalars (a surrogate pair is one; a lone surrogate counts as one).
qsizetype scalarCount(QStringView text);

// The first scalar of a text (0 when empty); a character is judged by it.
char32_t firstScalar(QStringView text);
// Whether any character is a letter or a number, judged by its first scalar (Han characters are letters).
bool containsLetterOrNumber(QStringView text);

// Unicode White_Space, for one scalar.
bool isWhitespace(char32_t scalar);
// Line feed, vertical tab, form feed, carriage return, U+0085, U+2028, U+2029.
bool isNewline(char32_t scalar);
// Whether one user-perceived character is white space or a line break (judged by its first scalar,
// so "\r\n" counts as one line break).
bool isWhitespaceCharacter(QStringView character);

// The trimming sets: "whitespace" is general category Zs plus tab; "whitespace and newlines" is
// every Z category plus U+000A…U+000D and U+0085. Trimming works scalar by scalar at both ends.
bool inWhitespaceSet(char32_t scalar);
bool inWhitespaceAndNewlineSet(char32_t scalar);
QString trimmedWhitespace(QStringView text);
QString trimmedWhitespaceAndNewlines(QStringView text);
// Trims, at both ends, every UTF-16 unit that occurs in `set`.
QString trimmedCharacters(QStringView text, QStringView set);
// Empty after trimming whitespace and newlines.
bool isBlank(QStringView text);

// Canonical equivalence (NFC forms compared); the fast path when the units are already equal.
bool canonicallyEqual(QStringView a, QStringView b);
QString nfc(QStringView text);

} // namespace wexora::text
