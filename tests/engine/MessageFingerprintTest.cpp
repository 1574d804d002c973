#include "engine/MessageFingerprint.h"

#include "base/TextUnits.h"
#include "platform/Crypto.h"

#include <gtest/gtest.h>

#include <QtCore/QStringList>

#include <random>

using namespace Qt::StringLiterals;

namespace wexora {
namespace {

TEST(MessageFingerprint, KnownDigests)
{
    const struct {
        QString text;
        const char* fingerprint;
    } cases[] = {
        {u""_s, "e3b0c44298fc1c14"},
        {u" \n \r\n\t"_s, "e3b0c44298fc1c14"},
        {u"abc"_s, "ba7816bf8f01cfea"},
        {u" abc "_s, "ba7816bf8f01cfea"},
        {u"abc\n"_s, "ba7816bf8f01cfea"},
        {u"a  b"_s, "c8687a08aa5d6ed2"},
        {u"a\nb"_s, "c8687a08aa5d6ed2"},
        {u"a\u3000b"_s, "c8687a08aa5d6ed2"},
        // Words are hashed as UTF-8: "你好 世界 再见".
        {u"你好 世界\n再见"_s, "165e7b5c4e622498"},
        {u"\u3000你好\u2028世界\u0085\u0085再见 "_s, "165e7b5c4e622498"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(messageFingerprint(c.text), QString::fromLatin1(c.fingerprint)) << c.text.toStdString();
}

TEST(MessageFingerprint, CaseAndPunctuationCount)
{
    EXPECT_NE(messageFingerprint(u"ab"_s), messageFingerprint(u"a b"_s));
    EXPECT_NE(messageFingerprint(u"收到！"_s), messageFingerprint(u"收到!"_s));
    EXPECT_NE(messageFingerprint(u"OK"_s), messageFingerprint(u"ok"_s));
}

TEST(SplitWords, SeparatorsAreWholeCharacters)
{
    const struct {
        QString text;
        QStringList words;
    } cases[] = {
        {u"  "_s, {}},
        {u"你好 世界\n再见"_s, {u"你好"_s, u"世界"_s, u"再见"_s}},
        {u"a\r\nb\u000Bc\u000Cd\u2029e"_s, {u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s}},
        {u"a\u00A0b\u2003c"_s, {u"a"_s, u"b"_s, u"c"_s}},
        // Zero-width space is not white space.
        {u"a\u200Bb"_s, {u"a\u200Bb"_s}},
        // A space carrying a combining mark is one white-space character, dropped whole.
        {u"x \u0301y"_s, {u"x"_s, u"y"_s}},
        // A combining mark on a letter stays with its word.
        {u"e\u0301 f"_s, {u"e\u0301"_s, u"f"_s}},
        // A prepended character takes the following space into its own character: no split there.
        {u"\u0600 1 2"_s, {u"\u0600 1"_s, u"2"_s}},
        {u"👍🏽 好"_s, {u"👍🏽"_s, u"好"_s}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(splitWords(c.text), c.words) << c.text.toStdString();
}

// The definition, character by character, for comparing on generated texts.
QStringList wordsByCharacters(QStringView text)
{
    QStringList words;
    QString current;
    for (const QString& character : text::characters(text)) {
        if (text::isWhitespaceCharacter(character)) {
            if (!current.isEmpty())
                words.append(current);
            current.clear();
        } else {
            current += character;
        }
    }
    if (!current.isEmpty())
        words.append(current);
    return words;
}

TEST(SplitWords, AgreesWithCharacterDefinitionOnGeneratedTexts)
{
    // Separators, joiners and marks next to ordinary letters, Han and emoji.
    const QStringList alphabet{u" "_s,      u"\t"_s,     u"\n"_s,     u"\r"_s,     u"\u3000"_s, u"\u00A0"_s,
                               u"\u0085"_s, u"\u2028"_s, u"\u0301"_s, u"\u200D"_s, u"\u0600"_s, u"\u0903"_s,
                               u"\u1100"_s, u"\u1161"_s, u"a"_s,      u"Z"_s,      u"你"_s,     u"好"_s,
                               u"！"_s,     u"👍"_s,      u"🏽"_s,   u"🇨"_s,      u"🇳"_s,      u"\u200B"_s};
    std::mt19937 random(20240611);
    std::uniform_int_distribution<qsizetype> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> length(0, 12);
    for (int i = 0; i < 5000; ++i) {
        QString text;
        for (int n = length(random); n > 0; --n)
            text += alphabet[pick(random)];
        ASSERT_EQ(splitWords(text), wordsByCharacters(text)) << text.toStdString();
        const QByteArray joined = wordsByCharacters(text).join(u' ').toUtf8();
        ASSERT_EQ(messageFingerprint(text), QString::fromLatin1(crypto::sha256(joined).left(8).toHex()))
            << text.toStdString();
    }
}

} // namespace
} // namespace wexora
