#pragma once

// Random texts that an expression of the lexicons' syntax could match, for the tests that hold the
// engine's shortcuts to the plain searches. Header-only, shared by the engine's differential tests.

#include <QtCore/QChar>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QStringView>

#include <algorithm>
#include <random>

namespace wexora {

using namespace Qt::StringLiterals;

// Every run of Han characters in the pattern texts and each of their characters, without repeats: the
// pieces generated texts are built from.
inline QStringList hanPieces(const QStringList& sources)
{
    QStringList pieces;
    for (const QString& source : sources) {
        QString run;
        for (QChar c : source) {
            if (c.script() == QChar::Script_Han) {
                run += c;
                pieces.append(QString(c));
                continue;
            }
            if (!run.isEmpty())
                pieces.append(run);
            run.clear();
        }
        if (!run.isEmpty())
            pieces.append(run);
    }
    pieces.removeDuplicates();
    return pieces;
}

// Random strings an expression of the lexicon's syntax could match: literals, classes (with \p{Han},
// \d and \n), groups with alternation, the quantifiers ?, *, + and {m,n} (lazy or not); look-arounds
// and anchors produce nothing. Optional parts are left out half of the time, which is where a wrong
// requirement would show.
class PatternSampler {
public:
    PatternSampler(std::mt19937& random, bool caseInsensitive) : m_random(random), m_caseInsensitive(caseInsensitive) {}

    QString sample(QStringView pattern)
    {
        m_pattern = pattern;
        m_pos = 0;
        return alternation();
    }

private:
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }
    QChar peek() const { return m_pos < m_pattern.size() ? m_pattern[m_pos] : QChar(); }

    QString alternation()
    {
        QStringList branches{sequence()};
        while (peek() == u'|') {
            ++m_pos;
            branches.append(sequence());
        }
        return branches[below(static_cast<int>(branches.size()))];
    }

    QString sequence()
    {
        QString out;
        while (m_pos < m_pattern.size() && peek() != u'|' && peek() != u')') {
            const qsizetype atomStart = m_pos;
            QString first = atom();
            const qsizetype atomEnd = m_pos;
            int min = 1;
            int max = 1;
            if (peek() == u'?' || peek() == u'*' || peek() == u'+') {
                min = peek() == u'+' ? 1 : 0;
                max = peek() == u'?' ? 1 : 3;
                ++m_pos;
            } else if (peek() == u'{') {
                const qsizetype close = m_pattern.indexOf(u'}', m_pos);
                const auto bounds = m_pattern.mid(m_pos + 1, close - m_pos - 1).toString().split(u',');
                min = bounds[0].toInt();
                max = std::min(bounds.size() > 1 ? bounds[1].isEmpty() ? min + 3 : bounds[1].toInt() : min, min + 3);
                m_pos = close + 1;
            }
            if (peek() == u'?')
                ++m_pos;
            const int count = min + below(max - min + 1);
            const qsizetype after = m_pos;
            for (int i = 0; i < count; ++i) {
                if (i == 0) {
                    out += first;
                    continue;
                }
                m_pos = atomStart;
                out += atom();
                m_pos = atomEnd;
            }
            m_pos = after;
        }
        return out;
    }

    QString atom()
    {
        const QChar c = m_pattern[m_pos++];
        if (c == u'(') {
            bool lookaround = false;
            if (m_pattern.mid(m_pos).startsWith(u"?:")) {
                m_pos += 2;
            } else if (m_pattern.mid(m_pos).startsWith(u"?<") || m_pattern.mid(m_pos).startsWith(u"?=") ||
                       m_pattern.mid(m_pos).startsWith(u"?!")) {
                lookaround = true;
                m_pos += m_pattern[m_pos + 1] == u'<' ? 3 : 2;
            }
            QString inner = alternation();
            ++m_pos; // ')'
            return lookaround ? QString() : inner;
        }
        if (c == u'[')
            return characterClass();
        if (c == u'\\')
            return escape(m_pattern[m_pos++]);
        if (c == u'^' || c == u'$')
            return {};
        return letterCase(c);
    }

    QString escape(QChar e)
    {
        if (e == u'p') {
            m_pos = m_pattern.indexOf(u'}', m_pos) + 1;
            return QString(hanPool()[below(static_cast<int>(hanPool().size()))]);
        }
        if (e == u'd')
            return QString(QChar(u'0' + below(10)));
        if (e == u'n')
            return u"\n"_s;
        if (e == u's')
            return below(2) == 0 ? u" "_s : u"\u3000"_s;
        return QString(e);
    }

    QString characterClass()
    {
        const bool negated = peek() == u'^';
        if (negated)
            ++m_pos;
        QString members;
        while (peek() != u']') {
            if (peek() == u'\\') {
                ++m_pos;
                members += escape(m_pattern[m_pos++]);
            } else if (m_pos + 2 < m_pattern.size() && m_pattern[m_pos + 1] == u'-' && m_pattern[m_pos + 2] != u']') {
                for (char16_t u = m_pattern[m_pos].unicode(); u <= m_pattern[m_pos + 2].unicode(); ++u)
                    members += QChar(u);
                m_pos += 3;
            } else {
                members += m_pattern[m_pos++];
            }
        }
        ++m_pos; // ']'
        if (!negated)
            return letterCase(members[below(static_cast<int>(members.size()))]);
        QString outside;
        for (QChar candidate : u"的了你我\uE000\uF8FFxY7，。 "_s) {
            if (!members.contains(candidate))
                outside += candidate;
        }
        return QString(outside[below(static_cast<int>(outside.size()))]);
    }

    QString letterCase(QChar c)
    {
        if (m_caseInsensitive && c.isLetter() && c.unicode() < 0x80 && below(2) == 0)
            return QString(c.toUpper());
        return QString(c);
    }

    static const QString& hanPool()
    {
        static const QString pool = u"的是不了人我在有他这中大来上个们到说就你要会可也好都比连一坨"_s;
        return pool;
    }

    std::mt19937& m_random;
    bool m_caseInsensitive;
    QStringView m_pattern;
    qsizetype m_pos = 0;
};

} // namespace wexora
