#pragma once

// The units the softener works on: sentences, clauses and clause units, plus the small
// punctuation helpers that other rule-based writers share.

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QStringView>

namespace wexora::Softener {

// Sentences, each with its closing punctuation; a run of closing marks joins the sentence before it
// (「好吗？？」 stays one sentence). Line feeds end sentences and never remain in one; pieces are
// trimmed of white space and newlines and empty ones dropped.
QStringList splitSentences(QStringView text);

// Clauses, each keeping its separator ("，", "," or "、"); nothing is trimmed. An ASCII comma
// between two ASCII digits (「1,000」) stays inside its clause.
QStringList splitClauses(QStringView sentence);

// Every clause of every sentence without its trailing separators, punctuation and blanks; empty
// clauses dropped.
QStringList clauseUnits(QStringView text);

// Trims "，", "、", "," and spaces at both ends and closes the text with "。" unless it already ends
// in "。", "？" or "！". An empty result stays empty.
QString ensureFinalPunctuation(QStringView text);

// The text without any "，", "," or "、".
QString removeCommas(QStringView text);

} // namespace wexora::Softener
