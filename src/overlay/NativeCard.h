#pragma once

#include "engine/ToneTag.h"

#include <QtCore/QList>
#include <QtCore/QRectF>
#include <QtCore/QString>

namespace wexora {

// One folded message's card, in panel coordinates (top left of the message area). Identified by `id`:
// the message key, "#", and the occurrence of that key among the folded messages of one read, from 0.
struct NativeCard {
    enum class Kind { pending, softened, notice };

    QString id;
    Kind kind = Kind::pending;
    QString text;           // empty for pending
    QList<ToneTag> tags;    // empty for pending; not drawn, but a change of tags is a change of card
    int originalLength = 0; // characters of the message as read
    QRectF rect;

    bool operator==(const NativeCard&) const = default;
};

// A message the user peeked at: the frame drawn around it and the tab that folds it back.
struct NativeReveal {
    QString id; // formed like a card's
    QRectF outline;
    QRectF tab;

    bool operator==(const NativeReveal&) const = default;
};

} // namespace wexora
