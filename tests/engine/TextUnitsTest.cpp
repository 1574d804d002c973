#include "base/TextUnits.h"
#include "support/Utf8.h"

#include <gtest/gtest.h>

#include <QtCore/QStringList>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace wexora;

namespace {

struct CountCase {
    const char* label;
    QString text;
    qsizetype characters;
};

class CharacterCountCases : public ::testing::TestWithParam<CountCase> {};

TEST_P(CharacterCountCases, CountsUserPerceivedCharacters)
{
    const CountCase& c = GetParam();
    EXPECT_EQ(text::characterCount(c.text), c.characters) << c.label;
    const auto bounds = text::characterBoundaries(c.text);
    ASSERT_EQ(static_cast<qsizetype>(bounds.size()), c.characters + 1) << c.label;
    EXPECT_EQ(bounds.front(), 0);
    EXPECT_EQ(bounds.back(), c.text.size());
    EXPECT_EQ(text::characters(c.text).join(QString()), c.text) << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, CharacterCountCases,
    ::testing::Values(CountCase{"empty", QString(), 0}, CountCase{"ascii", q(u"abc"), 3},
                      CountCase{"han", q(u"你好，世界"), 5},
                      CountCase{"combining marks", q(u"e\u0301a\u0308\u0323"), 2},
                      CountCase{"emoji zwj family", q(u"\U0001F468\u200D\U0001F469\u200D\U0001F467x"), 2},
                      CountCase{"flags", q(u"\U0001F1E8\U0001F1F3\U0001F1EF\U0001F1F5"), 2},
                      CountCase{"crlf", q(u"a\r\nb"), 3}, CountCase{"lone cr and lf", q(u"\r\r\n\n"), 3},
                      CountCase{"surrogate pair", q(u"\U00020000好"), 2},
                      CountCase{"emoji with skin tone", q(u"\U0001F44D\U0001F3FD!"), 2},
                      CountCase{"latin-1 with spacing modifiers", q(u"\u00E9\u02C6\u00FF"), 3}));

TEST(TextUnits, CharactersKeepClustersWhole)
{
    EXPECT_EQ(utf8(text::characters(q(u"a\r\ne\u0301\U0001F1E8\U0001F1F3"))),
              (std::vector<std::string>{"a", "\r\n", "e\xCC\x81", "\xF0\x9F\x87\xA8\xF0\x9F\x87\xB3"}));
}

TEST(TextUnits, PrefixAndSuffixByCharacters)
{
    const QString text = q(u"e\u0301\U0001F1E8\U0001F1F3好\r\n");
    EXPECT_EQ(text::prefixCharacters(text, 1), q(u"e\u0301"));
    EXPECT_EQ(text::prefixCharacters(text, 2), q(u"e\u0301\U0001F1E8\U0001F1F3"));
    EXPECT_EQ(text::suffixCharacters(text, 1), q(u"\r\n"));
    EXPECT_EQ(text::suffixCharacters(text, 2), q(u"好\r\n"));
    EXPECT_EQ(text::prefixCharacters(text, 4), text);
    EXPECT_EQ(text::prefixCharacters(text, 99), text);
    EXPECT_EQ(text::suffixCharacters(text, 99), text);
    EXPECT_EQ(text::prefixCharacters(text, 0), QString());
    EXPECT_EQ(text::suffixCharacters(text, -1), QString());
    EXPECT_EQ(text::prefixCharacters(QString(), 3), QString());
}

struct TrimCase {
    const char* label;
    QString text;
    QString whitespace;
    QString whitespaceAndNewlines;
};

class TrimCases : public ::testing::TestWithParam<TrimCase> {};

TEST_P(TrimCases, TrimsItsOwnSet)
{
    const TrimCase& c = GetParam();
    EXPECT_EQ(text::trimmedWhitespace(c.text).toStdString(), c.whitespace.toStdString()) << c.label;
    EXPECT_EQ(text::trimmedWhitespaceAndNewlines(c.text).toStdString(), c.whitespaceAndNewlines.toStdString())
        << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TrimCases,
    ::testing::Values(TrimCase{"ideographic space", q(u"\u3000好\u3000"), q(u"好"), q(u"好")},
                      TrimCase{"no-break space", q(u"\u00A0好 "), q(u"好"), q(u"好")},
                      TrimCase{"tab", q(u"\t好\t"), q(u"好"), q(u"好")},
                      TrimCase{"line feed only in the newline set", q(u"\n好\r\n"), q(u"\n好\r\n"), q(u"好")},
                      TrimCase{"next line", q(u"\u0085好\u0085"), q(u"\u0085好\u0085"), q(u"好")},
                      TrimCase{"line separator", q(u"\u2028好\u2029"), q(u"\u2028好\u2029"), q(u"好")},
                      TrimCase{"zero-width space is kept", q(u"\u200B好\u200B"), q(u"\u200B好\u200B"),
                               q(u"\u200B好\u200B")},
                      TrimCase{"inner blanks stay", q(u" 好 \n 的 "), q(u"好 \n 的"), q(u"好 \n 的")},
                      TrimCase{"astral after blanks", q(u" \U00020000 "), q(u"\U00020000"), q(u"\U00020000")},
                      TrimCase{"only blanks", q(u" \u3000\t"), QString(), QString()},
                      TrimCase{"empty", QString(), QString(), QString()}));

TEST(TextUnits, IsBlank)
{
    EXPECT_TRUE(text::isBlank(QString()));
    EXPECT_TRUE(text::isBlank(q(u" \t\r\n\u3000\u00A0\u0085\u2028")));
    EXPECT_FALSE(text::isBlank(q(u"\u200B")));
    EXPECT_FALSE(text::isBlank(q(u"  。 ")));
}

TEST(TextUnits, WhitespaceCharacters)
{
    EXPECT_TRUE(text::isWhitespaceCharacter(q(u"\r\n")));
    EXPECT_TRUE(text::isWhitespaceCharacter(q(u"\u3000")));
    EXPECT_TRUE(text::isWhitespaceCharacter(q(u"\u2029")));
    EXPECT_FALSE(text::isWhitespaceCharacter(q(u"\u200B")));
    EXPECT_FALSE(text::isWhitespaceCharacter(q(u"好")));
    EXPECT_FALSE(text::isWhitespaceCharacter(QString()));
    EXPECT_TRUE(text::isNewline(0x85));
    EXPECT_FALSE(text::isNewline(0x20));
    EXPECT_TRUE(text::isWhitespace(0x3000));
    EXPECT_FALSE(text::isWhitespace(0x200B));
}

TEST(TextUnits, CanonicalEquality)
{
    EXPECT_TRUE(text::canonicallyEqual(q(u"caf\u00E9"), q(u"cafe\u0301")));
    // Combining marks of different classes in either order are the same text.
    EXPECT_TRUE(text::canonicallyEqual(q(u"a\u0323\u0308"), q(u"a\u0308\u0323")));
    EXPECT_TRUE(text::canonicallyEqual(q(u"\uAC00"), q(u"\u1100\u1161")));
    EXPECT_TRUE(text::canonicallyEqual(QString(), QString()));
    EXPECT_FALSE(text::canonicallyEqual(q(u"caf\u00E9"), q(u"cafe")));
    EXPECT_FALSE(text::canonicallyEqual(q(u"cafe\u0301"), q(u"cafe\u0300")));
    // Compatibility forms are other texts.
    EXPECT_FALSE(text::canonicallyEqual(q(u"１２"), q(u"12")));
    EXPECT_FALSE(text::canonicallyEqual(q(u"\uFB01"), q(u"fi")));
    EXPECT_EQ(text::nfc(q(u"cafe\u0301")), q(u"caf\u00E9"));
    EXPECT_EQ(text::nfc(q(u"已是NFC")), q(u"已是NFC"));
}

TEST(TextUnits, CountsFromManyThreadsAtOnce)
{
    const QString text = q(u"e\u0301\U0001F468\u200D\U0001F469\u200D\U0001F467\U0001F1E8\U0001F1F3\r\n好");
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                if (text::characterCount(text) != 5)
                    ++wrong;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
