#pragma once

#include "base/Regex.h"
#include "engine/LiteralFilter.h"

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <vector>

namespace wexora::Softener {

// One row of a softener rewrite table: every match of `regex` is replaced by `replacement`
// ("$n" names a capture group of the same expression). `filter` says what any match must contain,
// so that a row that cannot match the text is skipped; `regex` is compiled from its table.
struct Rule {
    Regex regex;
    QString replacement;
    LiteralFilter filter = {};
};

// Rows are applied in order, each to the whole text the previous one produced.
using RuleTable = std::vector<Rule>;

// Runs the table over the text, then the fixed clean-ups: a run of commas becomes one "，",
// separators and blanks at the start go, commas right before "。" or "？" go; finally white space
// and newlines are trimmed at both ends. An empty table runs only the clean-ups.
QString applyRules(const RuleTable& table, QStringView text);
// The same with the marks of `text` (or a superset) already taken; on return `presence` covers the
// result as well, since a rewrite only keeps units of the text and adds those of its template.
QString applyRules(const RuleTable& table, QStringView text, TextPresence& presence);

} // namespace wexora::Softener
