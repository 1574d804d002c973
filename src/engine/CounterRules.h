#pragma once

// Counter-replies drafted by rule, without a model: the rule-based rewrite service always uses them
// and the model service falls back to them. Also reads the stance of the user's own half-written
// reply, keeps it in the counter-reply and summarises it, and gives the tip line of every draft.
// Pure functions; the lexicons are compiled once and shared read-only.

#include "base/Regex.h"
#include "engine/CounterRequest.h"
#include "engine/StanceIntent.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QStringView>

#include <array>
#include <optional>

namespace wexora {

struct StanceCue {
    StanceIntent intent;
    Regex regex;
};

// The five stance cues; their order is the order of every stance list.
const std::array<StanceCue, 5>& stanceCues();
// A clause reporting what the other side said or promised.
const Regex& quotedSpeechPattern();
// The thing the work is about.
const Regex& workNounPattern();
// An earlier meeting or review mentioned in the chat.
const Regex& earlierMeetingPattern();
// A date in the user's draft, for drafts without a deadline expression.
const Regex& draftDatePattern();
// The built-in sample message, its words joined by single spaces.
const QString& sampleHostileMessage();

// The request carries a draft of the user's own (not blank).
bool hasDraft(const CounterRequest& request);

// The stances the text takes, each once, in cue order; clauses reporting the other side's words
// are not the user's stance.
QList<StanceIntent> detectStance(QStringView text);

// Pressure tactics of the incoming message, as labels in fixed order.
QStringList detectTactics(QStringView incoming);

// The text up to and including its first full-width 。, ？ or ！; the whole text without one.
QString firstSentence(QStringView text);

// The counter text for the request; never empty. Gaps only the user can fill stay as 【待补：…】.
QString fallbackCounter(const CounterRequest& request);

// A short summary of the stance the draft takes ("不接现在的要求，明天给"); none without a stance.
std::optional<QString> stanceSummary(QStringView draft);

// The tip line shown under a counter draft of the request's style.
QString counterTip(const CounterRequest& request);

} // namespace wexora
