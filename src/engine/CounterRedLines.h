#pragma once

// What a counter-reply must never say (red lines) and the gaps a rule-drafted reply leaves for the
// user (placeholders 【待补：…】). The counter panel refuses to fill a draft that still has either.

#include "base/Regex.h"
#include "engine/RedLineHit.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QStringView>

#include <array>
#include <optional>

namespace wexora {

struct RedLineLexiconEntry {
    RedLineHit::Kind kind;
    Regex regex;
};

// Personal attacks, threats and discriminating remarks, in this order (case-insensitive).
const std::array<RedLineLexiconEntry, 3>& redLineLexicon();
// A gap left for the user; group 1 is its label.
const Regex& placeholderPattern();

// A copy of the text with everything inside 「」 or “” blanked (nesting counted), one space per
// UTF-16 unit, so positions found in the copy are positions in the text.
QString maskQuotations(QStringView text);

// Red-line phrases outside quotations, grouped by kind in lexicon order, left to right within a
// kind; a match overlapping one already taken (of any kind) is skipped.
QList<RedLineHit> findRedLines(QStringView text);

// The text without the clauses that carry a red line, separators tidied; unchanged when it has none,
// empty when nothing is left.
QString stripRedLines(QStringView text);

// The distinct placeholder labels, in order of first appearance.
QStringList findPlaceholders(QStringView text);

// The stance line that comes with a model counter-reply, without its "立场" prefix and edge stops;
// none when nothing is left or it is longer than 40 characters.
std::optional<QString> cleanStance(const std::optional<QString>& stance);

} // namespace wexora
