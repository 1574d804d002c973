#include "chatapps/ConversationTitles.h"

#include "base/TextUnits.h"

#include <unicode/uchar.h>

namespace wexora {

namespace {

const QString kSeparators = QStringLiteral("([（·・—-");
const QString kDecorationMarks = QStringLiteral("()（）·・—- ");
const QStringList kTypingIndicators{QStringLiteral("正在输入"), QStringLiteral("输入中"),
                                    QStringLiteral("对方正在输入")};

bool isNumberCharacter(const QString& character)
{
    return u_getIntPropertyValue(UChar32(text::firstScalar(character)), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool isSeparatorCharacter(const QString& character)
{
    for (const char32_t scalar : character.toUcs4()) {
        if (!text::inWhitespaceAndNewlineSet(scalar) && !kSeparators.contains(QString::fromUcs4(&scalar, 1))) {
            return false;
        }
    }
    return true;
}

} // namespace

bool isDecoratedTitle(const QString& prefix, const QString& full)
{
    if (!full.startsWith(prefix) || text::characterCount(full) <= text::characterCount(prefix)) {
        return false;
    }
    const QString tail = full.mid(prefix.size());
    const QStringList tailCharacters = text::characters(tail);
    if (tailCharacters.isEmpty() || !isSeparatorCharacter(tailCharacters.first())) {
        return false;
    }
    const QString rest = text::trimmedWhitespaceAndNewlines(tail);
    const QStringList restCharacters = text::characters(rest);
    qsizetype offset = 0;
    for (const QString& character : restCharacters) {
        if (!isNumberCharacter(character) && !kDecorationMarks.contains(character)) {
            const QString fromHere = rest.mid(offset);
            for (const QString& indicator : kTypingIndicators) {
                if (fromHere.contains(indicator)) {
                    return true;
                }
            }
            return false;
        }
        offset += character.size();
    }
    return true;
}

QString normalizedConversationTitle(const QString& title)
{
    const QString trimmed = text::trimmedWhitespaceAndNewlines(title);
    const std::vector<qsizetype> boundaries = text::characterBoundaries(trimmed);
    // boundaries[n] is where the first n characters end; prefixes of 1 to count - 1 characters.
    for (size_t n = 1; n + 1 < boundaries.size(); ++n) {
        const QString prefix = trimmed.left(boundaries[n]);
        if (isDecoratedTitle(prefix, trimmed)) {
            return prefix;
        }
    }
    return trimmed;
}

bool conversationTitleChanged(const QString& expected, const std::optional<QString>& observed)
{
    if (!observed) {
        return false;
    }
    const QString trimmed = text::trimmedWhitespaceAndNewlines(*observed);
    if (trimmed.isEmpty() || trimmed == expected) {
        return false;
    }
    if (isDecoratedTitle(expected, trimmed) || isDecoratedTitle(trimmed, expected)) {
        return false;
    }
    return true;
}

} // namespace wexora
