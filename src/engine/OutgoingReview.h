#pragma once

#include "engine/RantTone.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QStringView>

namespace wexora {

// The local cool check of a draft the user is about to send: the user's own thorn-free clauses
// stay as written, the hostile rest becomes a plain statement of what the user wants. Pure.
class OutgoingReview {
public:
    // The neutral acknowledgement offered when nothing usable is left.
    static QString fallbackSentence();

    // The calmer wording for a draft; never holds a thorn. Empty when the draft has no letter or digit.
    static QString coolCheckSuggestion(QStringView draft, RantTone tone);
    // Trims, collapses runs of ！ and ？, and closes the text with a full stop where it ends open.
    static QString normalizePunctuation(QStringView text);
    // Clauses: each piece ends after 。！？；， ! ? ; , or a line break (the mark stays with it).
    static QStringList splitDraftPieces(QStringView text);
};

} // namespace wexora
