#pragma once

#include "engine/Regex.h"

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <vector>

namespace wexora::Softener {

// One row of a softener rewrite table: every match of `regex` is replaced by `replacement`
// ("$n" names a capture group of the same expression).
struct Rule {
    Regex regex;
    QString replacement;
};

// Rows are applied in order, each to the whole text the previous one produced.
using RuleTable = std::vector<Rule>;

// Runs the table over the text, then the fixed clean-ups: a run of commas becomes one "，",
// separators and blanks at the start go, commas right before "。" or "？" go; finally white space
// and newlines are trimmed at both ends. An empty table runs only the clean-ups.
QString applyRules(const RuleTable& table, QStringView text);

} // namespace wexora::Softener
