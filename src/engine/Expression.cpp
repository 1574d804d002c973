#include "engine/Expression.h"

namespace wexora {

Expression::Expression(std::initializer_list<Alternative> alternatives, std::source_location where) : m_where(where)
{
    // Both buffers are filled before any view is taken, and never change afterwards.
    qsizetype clauseLength = 0;
    for (const Alternative& alternative : alternatives) {
        if (&alternative != alternatives.begin())
            m_text += u'|';
        m_text += alternative.text;
        for (QStringView clause : alternative.clauses)
            clauseLength += clause.size();
    }
    m_clauseUnits.reserve(clauseLength);
    for (const Alternative& alternative : alternatives) {
        for (QStringView clause : alternative.clauses)
            m_clauseUnits += clause;
    }

    qsizetype textAt = 0;
    qsizetype clauseAt = 0;
    m_alternatives.reserve(alternatives.size());
    for (const Alternative& alternative : alternatives) {
        Alternative own{QStringView(m_text).sliced(textAt, alternative.text.size()), {}};
        textAt += alternative.text.size() + 1;
        for (QStringView clause : alternative.clauses) {
            own.clauses.push_back(QStringView(m_clauseUnits).sliced(clauseAt, clause.size()));
            clauseAt += clause.size();
        }
        m_alternatives.push_back(std::move(own));
    }
}

Regex Expression::compile(RegexOption option) const
{
    return requireRegex(m_text, option, m_where);
}

} // namespace wexora
