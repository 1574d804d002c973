#pragma once

#include "chatapps/ConversationSnapshot.h"

#include <QtCore/QStringList>

#include <optional>

namespace wexora {

// Decides when the conversation on screen has really switched. A new title becomes current on the
// second consecutive read that shows the same messages, unless those are still the previous
// conversation's messages, and in any case on its sixth consecutive read; a title that flickers
// back to the current conversation drops the candidate.
struct ConversationSettler {
    struct Candidate {
        QString key;
        QStringList messages;
        int reads = 0;
        bool operator==(const Candidate&) const = default;
    };

    std::optional<QString> currentKey; // fingerprint of the normalised title
    QStringList currentKeys;           // message keys of the current conversation's last read
    std::optional<Candidate> candidate;

    // Feeds one read (none: the window could not be read, which resets); true when this read
    // committed a switch to another conversation.
    bool settle(const std::optional<ConversationSnapshot>& snapshot);
    void reset();

    bool operator==(const ConversationSettler&) const = default;
};

} // namespace wexora
