#include "stores/JudgmentFileDecoder.h"

#include "base/IsoDates.h"

#include <QtCore/QSet>
#include <QtCore/QStringDecoder>
#include <QtCore/QTimeZone>

namespace wexora {

namespace {

class Reader {
public:
    explicit Reader(QByteArrayView json) : m_p(json.data()), m_end(json.data() + json.size()) {}

    bool atEnd()
    {
        skipSpace();
        return m_p == m_end;
    }

    bool consume(char c)
    {
        skipSpace();
        if (m_p == m_end || *m_p != c)
            return false;
        ++m_p;
        return true;
    }

    bool peek(char c)
    {
        skipSpace();
        return m_p != m_end && *m_p == c;
    }

    bool literal(std::string_view word)
    {
        skipSpace();
        if (static_cast<size_t>(m_end - m_p) < word.size() || std::string_view(m_p, word.size()) != word)
            return false;
        m_p += word.size();
        return true;
    }

    // A JSON string: valid UTF-8, no raw control characters, only the standard escapes.
    std::optional<QString> string()
    {
        skipSpace();
        if (m_p == m_end || *m_p != '"')
            return std::nullopt;
        ++m_p;
        const char* start = m_p;
        bool plain = true;
        bool ascii = true;
        while (m_p != m_end && *m_p != '"') {
            const auto byte = static_cast<unsigned char>(*m_p);
            if (byte < 0x20)
                return std::nullopt;
            if (byte == '\\') {
                plain = false;
                if (++m_p == m_end)
                    return std::nullopt;
            }
            if (byte >= 0x80) {
                ascii = false;
                // U+FEFF: the general decoder drops it at the start of a string without escapes and keeps it
                // everywhere else; rather than copy that, leave any string holding one to it.
                if (byte == 0xEF && m_end - m_p >= 3 && static_cast<unsigned char>(m_p[1]) == 0xBB &&
                    static_cast<unsigned char>(m_p[2]) == 0xBF)
                    return std::nullopt;
            }
            ++m_p;
        }
        if (m_p == m_end)
            return std::nullopt;
        const QByteArrayView raw(start, m_p - start);
        ++m_p;
        if (plain)
            return utf8(raw, ascii);
        return unescaped(raw);
    }

    std::optional<QStringList> stringArray()
    {
        if (!consume('['))
            return std::nullopt;
        QStringList list;
        if (consume(']'))
            return list;
        do {
            auto item = string();
            if (!item)
                return std::nullopt;
            list.append(std::move(*item));
        } while (consume(','));
        if (!consume(']'))
            return std::nullopt;
        return list;
    }

private:
    void skipSpace()
    {
        while (m_p != m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }

    static std::optional<QString> utf8(QByteArrayView raw, bool ascii)
    {
        if (ascii)
            return QString::fromLatin1(raw);
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = decoder.decode(raw);
        if (decoder.hasError())
            return std::nullopt;
        return text;
    }

    static int hexDigit(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    // The four hex digits at `at` as one UTF-16 unit, or -1.
    static int hexUnit(QByteArrayView raw, qsizetype at)
    {
        if (at + 4 > raw.size())
            return -1;
        int unit = 0;
        for (qsizetype k = at; k < at + 4; ++k) {
            const int d = hexDigit(raw[k]);
            if (d < 0)
                return -1;
            unit = unit * 16 + d;
        }
        return unit;
    }

    static std::optional<QString> unescaped(QByteArrayView raw)
    {
        QString out;
        out.reserve(raw.size());
        qsizetype runStart = 0;
        const auto flush = [&](qsizetype upTo) -> bool {
            if (upTo > runStart) {
                const QByteArrayView run = raw.sliced(runStart, upTo - runStart);
                bool ascii = true;
                for (char c : run)
                    ascii = ascii && static_cast<unsigned char>(c) < 0x80;
                auto text = utf8(run, ascii);
                if (!text)
                    return false;
                out += *text;
            }
            return true;
        };
        for (qsizetype i = 0; i < raw.size(); ++i) {
            if (raw[i] != '\\')
                continue;
            if (!flush(i) || i + 1 >= raw.size())
                return std::nullopt;
            const char e = raw[++i];
            switch (e) {
            case '"':
                out += u'"';
                break;
            case '\\':
                out += u'\\';
                break;
            case '/':
                out += u'/';
                break;
            case 'b':
                out += u'\b';
                break;
            case 'f':
                out += u'\f';
                break;
            case 'n':
                out += u'\n';
                break;
            case 'r':
                out += u'\r';
                break;
            case 't':
                out += u'\t';
                break;
            case 'u': {
                const int unit = hexUnit(raw, i + 1);
                if (unit < 0)
                    return std::nullopt;
                i += 4;
                if (QChar::isHighSurrogate(char16_t(unit))) {
                    // Only a proper pair; lone surrogates are left to the general decoder.
                    const int low =
                        i + 2 < raw.size() && raw[i + 1] == '\\' && raw[i + 2] == 'u' ? hexUnit(raw, i + 3) : -1;
                    if (low < 0 || !QChar::isLowSurrogate(char16_t(low)))
                        return std::nullopt;
                    out += QChar(char16_t(unit));
                    out += QChar(char16_t(low));
                    i += 6;
                } else if (QChar::isLowSurrogate(char16_t(unit))) {
                    return std::nullopt;
                } else {
                    out += QChar(char16_t(unit));
                }
                break;
            }
            default:
                return std::nullopt;
            }
            runStart = i + 1;
        }
        if (!flush(raw.size()))
            return std::nullopt;
        return out;
    }

    const char* m_p;
    const char* m_end;
};

// Exactly "yyyy-MM-ddTHH:mm:ssZ" with a real date and a time before 24:00.
std::optional<QDateTime> canonicalDate(const QString& text)
{
    if (text.size() != 20 || text[4] != u'-' || text[7] != u'-' || text[10] != u'T' || text[13] != u':' ||
        text[16] != u':' || text[19] != u'Z')
        return std::nullopt;
    const auto number = [&text](qsizetype from, qsizetype count) { return asciiDigits(text, from, count); };
    const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
    const int hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || hour > 23 || minute < 0 || second < 0)
        return std::nullopt;
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, Qt::UTC);
}

std::optional<StoredJudgment> judgment(Reader& reader)
{
    enum Seen { thorny = 1, tags = 2, fragments = 4, points = 8, at = 16, light = 32, mid = 64 };
    constexpr int required = thorny | tags | fragments | points | at;
    if (!reader.consume('{'))
        return std::nullopt;
    StoredJudgment out;
    int seen = 0;
    const auto mark = [&seen](int bit) {
        if (seen & bit)
            return false;
        seen |= bit;
        return true;
    };
    if (!reader.peek('}')) {
        do {
            const auto key = reader.string();
            if (!key || !reader.consume(':'))
                return std::nullopt;
            if (*key == u"thorny") {
                if (!mark(thorny))
                    return std::nullopt;
                if (reader.literal("true"))
                    out.thorny = true;
                else if (reader.literal("false"))
                    out.thorny = false;
                else
                    return std::nullopt;
            } else if (*key == u"tags") {
                const auto names = reader.stringArray();
                if (!mark(tags) || !names)
                    return std::nullopt;
                for (const QString& name : *names) {
                    const auto tag = fromString<ToneTag>(name);
                    if (!tag)
                        return std::nullopt;
                    out.tags.append(*tag);
                }
            } else if (*key == u"fragments" || *key == u"points") {
                const bool isFragments = *key == u"fragments";
                auto list = reader.stringArray();
                if (!mark(isFragments ? fragments : points) || !list)
                    return std::nullopt;
                (isFragments ? out.fragments : out.points) = std::move(*list);
            } else if (*key == u"light" || *key == u"mid") {
                const bool isLight = *key == u"light";
                auto text = reader.string();
                if (!mark(isLight ? light : mid) || !text)
                    return std::nullopt;
                (isLight ? out.light : out.mid) = std::move(*text);
            } else if (*key == u"at") {
                const auto text = reader.string();
                if (!mark(at) || !text)
                    return std::nullopt;
                const auto date = canonicalDate(*text);
                if (!date)
                    return std::nullopt;
                out.at = *date;
            } else {
                return std::nullopt;
            }
        } while (reader.consume(','));
    }
    if (!reader.consume('}') || (seen & required) != required)
        return std::nullopt;
    return out;
}

} // namespace

std::optional<std::vector<std::pair<QString, StoredJudgment>>> decodeCanonicalJudgmentFile(QByteArrayView json)
{
    Reader reader(json);
    std::vector<std::pair<QString, StoredJudgment>> entries;
    if (!reader.consume('{'))
        return std::nullopt;
    if (!reader.peek('}')) {
        do {
            auto key = reader.string();
            if (!key || !reader.consume(':'))
                return std::nullopt;
            auto value = judgment(reader);
            if (!value)
                return std::nullopt;
            entries.emplace_back(std::move(*key), std::move(*value));
        } while (reader.consume(','));
    }
    if (!reader.consume('}') || !reader.atEnd())
        return std::nullopt;
    // A repeated entry key is left to the general decoder, which decides which copy counts.
    QSet<QStringView> keys;
    keys.reserve(static_cast<qsizetype>(entries.size()));
    for (const auto& entry : entries) {
        if (keys.contains(entry.first))
            return std::nullopt;
        keys.insert(entry.first);
    }
    return entries;
}

} // namespace wexora
