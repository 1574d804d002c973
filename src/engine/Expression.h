#pragma once

#include "base/Regex.h"

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <initializer_list>
#include <source_location>
#include <vector>

namespace wexora {

// A lexicon expression written once, as the table of its top-level alternatives: each alternative's
// text together with what any match of it must contain. The compiled text is the alternatives joined
// by "|", and the search shortcuts (LiteralFilter, ThornPrefilter) read their requirements from the same
// rows, so an expression and its requirements cannot drift apart. Texts used in several expressions are
// spliced into the rows from one definition.
//
// Each clause of an alternative is a set of units at least one of which occurs in every match of it,
// derived by hand from the alternative's literal parts (optional parts, look-arounds and classes such
// as \p{Han} add nothing). LiteralFilter also reads "\d" in a clause as any decimal digit and "\s" as
// any white space.
class Expression {
public:
    struct Alternative {
        QStringView text;
        std::vector<QStringView> clauses;
    };

    Expression() = default;
    // Copies the texts and clauses, so they may be views of temporaries built from shared pieces.
    // `where` names the table in the message of a text that does not compile.
    Expression(std::initializer_list<Alternative> alternatives,
               std::source_location where = std::source_location::current());

    // The alternatives joined by "|".
    const QString& text() const { return m_text; }
    // Views into this expression's own storage, which its copies share and nothing modifies.
    const std::vector<Alternative>& alternatives() const { return m_alternatives; }
    // The text compiled; a text that does not compile stops the program naming the table.
    Regex compile(RegexOption option = RegexOption::none) const;

private:
    QString m_text;
    QString m_clauseUnits;
    std::vector<Alternative> m_alternatives;
    std::source_location m_where;
};

} // namespace wexora
