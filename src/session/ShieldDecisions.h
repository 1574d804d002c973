#pragma once

#include "engine/ShieldedMessage.h"
#include "engine/SoftenLevel.h"
#include "engine/ThornAnalysis.h"
#include "session/ShieldRow.h"

#include <optional>

namespace wexora {

class ShieldEngine;
struct ProtectedChat;
struct ShieldSettings;

// What the shield makes of one row; the caller acts on it (shows it, counts its thorns, asks the model).
struct RowJudgment {
    enum class Source {
        unjudged, // not the shield's to judge: an own message, or a sender the chat's member list leaves out
        nonText,  // nothing to judge
        cache,    // an outcome judged before (by the model or the rules)
        rules,    // an outcome the engine gives without a service call
        model,    // the service must answer: the outcome is pending
    };

    Source source = Source::unjudged;
    ShieldedMessage::Outcome outcome; // clean when unjudged, nonText, or pending while the model must answer
    ThornAnalysis analysis;           // the local analysis; empty unless judged

    bool operator==(const RowJudgment&) const = default;
};

// The soften level of a chat: its own, else the settings'. `chat` is the protected chat already looked up.
SoftenLevel effectiveLevel(const std::optional<ProtectedChat>& chat, const ShieldSettings& settings);

// The decision for one row of a chat (`chat`: the protected chat when it is one) at `level`: a row without
// text, then an own message, then a sender the chat does not shield, are not judged; otherwise the engine's
// cached outcome, else its immediate one, else the model must answer. Starts nothing and counts nothing.
RowJudgment judgeRow(ShieldEngine& engine, const ShieldRow& row, const std::optional<ProtectedChat>& chat,
                     SoftenLevel level, bool maskNames);

} // namespace wexora
