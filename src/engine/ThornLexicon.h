#pragma once

// The thorn lexicon, written once: each expression is its table of alternatives (see Expression),
// from which ThornDetector compiles its expressions and ThornPrefilter reads their requirements.

#include "engine/Expression.h"
#include "engine/Thorn.h"

#include <QtCore/QString>

#include <vector>

namespace wexora::ThornLexicon {

struct Entry {
    Thorn::Kind kind;
    Expression expression;
};

// The seven entries in table order, which decides overlaps; all are compiled case-insensitively.
const std::vector<Entry>& entries();
// Words that hold a lexicon match but are no thorn (回滚, 垃圾回收, 突破…), masked before the scan;
// compiled case-sensitively.
const Expression& allowList();
// The words that make a thorny message urgent; compiled case-insensitively.
const Expression& urgency();
// The threat entry's last alternative: a task not done or a fault repeated, then dismissal.
const Expression::Alternative& conditionalThreat();

// The things a sender disparages, as an alternation ("方案|东西|…"), and the insult that puts 破 or 烂
// before one of them; the softener's rules splice both.
const QString& disparagedNouns();
const Expression::Alternative& brokenThing();

} // namespace wexora::ThornLexicon
