#pragma once

#include "base/Regex.h"
#include "engine/Expression.h"
#include "engine/TextPresence.h"

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <initializer_list>
#include <source_location>
#include <vector>

namespace wexora {

// What any match of an expression must contain, so that a search that provably finds nothing can be
// skipped. It is read from the expression's own table of alternatives (see Expression): each
// alternative lists clauses, and every match of the alternative contains at least one unit of each
// clause. A clause is literal units, where "\d" stands for any decimal digit and "\s" for any white
// space. With no alternative listed the filter lets every text through.
class LiteralFilter {
public:
    using Alternative = Expression::Alternative;

    LiteralFilter() = default;
    explicit LiteralFilter(Expression expression);
    LiteralFilter(std::initializer_list<Alternative> alternatives,
                  std::source_location where = std::source_location::current());

    // False only when no alternative can match a text with these marks; always true in reference mode.
    bool mayMatch(const TextPresence& presence) const;
    const std::vector<Alternative>& alternatives() const { return m_expression.alternatives(); }
    // The expression the filter describes, for compiling it.
    const Expression& expression() const { return m_expression; }

    // `regex`'s search over `text`, skipped when the filter (which describes `regex`) rules it out:
    // always what the plain search gives. `presence` holds the marks of `text` or a superset of them.
    bool matchesIn(const Regex& regex, QStringView text, const TextPresence& presence) const
    {
        return mayMatch(presence) && regex.matchesIn(text);
    }
    QString replaceAll(const Regex& regex, QStringView text, QStringView replacementTemplate,
                       const TextPresence& presence) const
    {
        return mayMatch(presence) ? regex.replaceAll(text, replacementTemplate) : text.toString();
    }

private:
    // Flat, for a quick scan: an alternative is a range of clauses, a clause a range of units.
    struct Clause {
        quint32 begin;
        quint32 end;
        bool digit;
        bool space;
    };
    struct Range {
        quint32 begin;
        quint32 end;
    };
    Expression m_expression;
    std::vector<Range> m_compiled;
    std::vector<Clause> m_clauses;
    std::vector<char16_t> m_units;
};

} // namespace wexora
