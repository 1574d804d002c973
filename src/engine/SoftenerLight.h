#pragma once

// Light softening: every clause that carries information stays; hostile clauses are rewritten by
// the phrase rules, stripped of their insult frame, or dropped. Pure functions, safe from any thread.

#include "engine/SoftenerRule.h"

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <optional>

namespace wexora::Softener {

// The light result when nothing of the message is left.
QString omittedNotice();

// Whether the thorn scan finds a thorn of any kind but harsh punctuation.
bool hasHostileThorn(QStringView text);

// Removes insults at either end (with their address, demonstrative and particle) and the commas and
// blanks they leave, until nothing more changes.
QString stripInsultFrame(QStringView text);

// Too short, or ending or starting in a word that leaves the clause hanging.
bool isFragment(QStringView clause);

// A rewritten clause, the clause itself, or none when the clause is dropped. A clause whose
// remains carry facts or a request is kept as written rather than dropped.
std::optional<QString> softenClause(QStringView clause);

// The softened sentence; empty when nothing of it is left.
QString softenSentence(QStringView sentence);

// The softened text; `omittedNotice()` when nothing is left. Allow-listed compounds (「我妈的」,
// 「回滚」) are masked while the rules run, so no rule can touch them.
QString softenLight(QStringView text);

} // namespace wexora::Softener
