#pragma once

#include <QtCore/QStringView>
#include <QtCore/QtGlobal>

#include <array>

namespace wexora {

// Which UTF-16 units occur in a text: one pass over the text, after which an expression whose required
// characters are absent is known to have no match without searching. Marks only grow, so the marks of
// a text stay a safe superset for any text made by deleting from it or by adding units that are marked
// as well.
//
// One bit per unit, in 1024 words of 64; bit w of `words` says whether word w is in use. Only words in
// use are ever read, and a word is written in full when it comes into use, so the rest need no
// clearing: a fresh set costs 128 bytes, not 8 KiB. Not copyable, since a copy would read words that
// were never written.
struct TextPresence {
    TextPresence() = default;
    explicit TextPresence(QStringView text) { mark(text); }
    TextPresence(const TextPresence&) = delete;
    TextPresence& operator=(const TextPresence&) = delete;

    bool has(char16_t unit) const
    {
        return inUse(static_cast<size_t>(unit >> 6)) && ((bits[unit >> 6] >> (unit & 63)) & 1);
    }
    void set(char16_t unit)
    {
        const size_t w = unit >> 6;
        const quint64 bit = quint64{1} << (unit & 63);
        if (inUse(w)) {
            bits[w] |= bit;
        } else {
            bits[w] = bit;
            words[w >> 6] |= quint64{1} << (w & 63);
        }
    }
    // Adds the units of a text to the marks.
    void mark(QStringView text);

    // Calls visit(w, bits[w]) for every w whose bits are not all zero, in ascending order.
    template <typename Visit>
    void forEachWord(Visit&& visit) const
    {
        for (size_t w = 0; w < words.size(); ++w) {
            for (quint64 used = words[w]; used != 0; used &= used - 1) {
                const size_t word = w * 64 + static_cast<size_t>(__builtin_ctzll(used));
                visit(word, bits[word]);
            }
        }
    }

    // A decimal digit (general category Nd), or a surrogate: digits outside the BMP are not looked up.
    bool digit() const;
    // A unit \s could match (every White_Space and separator unit, the C0 controls), or a surrogate.
    bool space() const;
    // A unit of U+E000…U+F8FF, the range the allow-list masking writes.
    bool privateUse() const;

    static TextPresence of(QStringView text) { return TextPresence(text); }

private:
    bool inUse(size_t w) const { return (words[w >> 6] >> (w & 63)) & 1; }
    // Whether a unit of a set given in the same form is marked.
    bool intersects(const std::array<quint64, 1024>& setBits, const std::array<quint64, 16>& setWords) const;

    // Left unwritten until their word comes into use (see above).
    std::array<quint64, 1024> bits;
    std::array<quint64, 16> words{};
};

} // namespace wexora
