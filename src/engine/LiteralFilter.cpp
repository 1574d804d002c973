#include "engine/LiteralFilter.h"

#include "engine/ReferenceMode.h"

namespace wexora {

LiteralFilter::LiteralFilter(std::initializer_list<Alternative> alternatives, std::source_location where)
    : LiteralFilter(Expression(alternatives, where))
{}

LiteralFilter::LiteralFilter(Expression expression) : m_expression(std::move(expression))
{
    for (const Alternative& alternative : m_expression.alternatives()) {
        const auto firstClause = static_cast<quint32>(m_clauses.size());
        for (QStringView text : alternative.clauses) {
            Clause clause{static_cast<quint32>(m_units.size()), 0, false, false};
            for (qsizetype i = 0; i < text.size(); ++i) {
                if (text[i] == u'\\' && i + 1 < text.size() && text[i + 1] == u'd') {
                    clause.digit = true;
                    ++i;
                } else if (text[i] == u'\\' && i + 1 < text.size() && text[i + 1] == u's') {
                    clause.space = true;
                    ++i;
                } else {
                    m_units.push_back(text[i].unicode());
                }
            }
            clause.end = static_cast<quint32>(m_units.size());
            m_clauses.push_back(clause);
        }
        m_compiled.push_back({firstClause, static_cast<quint32>(m_clauses.size())});
    }
}

bool LiteralFilter::mayMatch(const TextPresence& presence) const
{
    if (m_compiled.empty() || ReferenceMode::active())
        return true;
    const auto present = [&](const Clause& clause) {
        for (quint32 u = clause.begin; u < clause.end; ++u) {
            if (presence.has(m_units[u]))
                return true;
        }
        return (clause.digit && presence.digit()) || (clause.space && presence.space());
    };
    for (const Range& alternative : m_compiled) {
        bool all = true;
        for (quint32 c = alternative.begin; all && c < alternative.end; ++c)
            all = present(m_clauses[c]);
        if (all)
            return true;
    }
    return false;
}

} // namespace wexora
