#include "engine/TextPresence.h"

#include <unicode/uchar.h>

namespace wexora {

namespace {

// A class of units, with the same summary of non-empty words as TextPresence.
struct UnitSet {
    std::array<quint64, 1024> bits{};
    std::array<quint64, 16> words{};

    void add(UChar32 unit)
    {
        bits[static_cast<size_t>(unit) >> 6] |= quint64{1} << (unit & 63);
        words[static_cast<size_t>(unit) >> 12] |= quint64{1} << ((unit >> 6) & 63);
    }
};

struct UnitClasses {
    UnitSet digits;
    UnitSet spaces;
    UnitSet privateUse;
};

// The classes from ICU's properties, once per process. The space class is wider than any reading of
// \s (White_Space, every Z category, the C0 controls and the zero-width and byte-order marks), so a
// text without it has nothing \s could match.
const UnitClasses& unitClasses()
{
    static const UnitClasses classes = [] {
        UnitClasses c;
        for (UChar32 u = 0; u < 0x10000; ++u) {
            const bool surrogate = u >= 0xD800 && u <= 0xDFFF;
            const int8_t type = u_charType(u);
            if (surrogate || type == U_DECIMAL_DIGIT_NUMBER || u_isdigit(u))
                c.digits.add(u);
            if (surrogate || u <= 0x20 || (u >= 0x7F && u <= 0xA0) || u_isUWhiteSpace(u) || u_isWhitespace(u) ||
                u_isspace(u) || type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR ||
                type == U_PARAGRAPH_SEPARATOR || u == 0x180E || (u >= 0x200B && u <= 0x200D) || u == 0x2060 ||
                u == 0xFEFF)
                c.spaces.add(u);
            if (u >= 0xE000 && u <= 0xF8FF)
                c.privateUse.add(u);
        }
        return c;
    }();
    return classes;
}

} // namespace

void TextPresence::mark(QStringView text)
{
    for (QChar c : text)
        set(c.unicode());
}

bool TextPresence::intersects(const std::array<quint64, 1024>& setBits, const std::array<quint64, 16>& setWords) const
{
    for (size_t w = 0; w < words.size(); ++w) {
        for (quint64 both = words[w] & setWords[w]; both != 0; both &= both - 1) {
            const size_t word = w * 64 + static_cast<size_t>(__builtin_ctzll(both));
            if ((bits[word] & setBits[word]) != 0)
                return true;
        }
    }
    return false;
}

bool TextPresence::digit() const
{
    const UnitSet& set = unitClasses().digits;
    return intersects(set.bits, set.words);
}

bool TextPresence::space() const
{
    const UnitSet& set = unitClasses().spaces;
    return intersects(set.bits, set.words);
}

bool TextPresence::privateUse() const
{
    const UnitSet& set = unitClasses().privateUse;
    return intersects(set.bits, set.words);
}

} // namespace wexora
