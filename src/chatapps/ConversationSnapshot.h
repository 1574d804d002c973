#pragma once

#include "chatapps/ConversationMessage.h"

#include <QtCore/QList>
#include <QtCore/QRectF>
#include <QtCore/QStringList>

#include <optional>

namespace wexora {

// One read of a native chat window. Equal when title, tags and messages are; frames do not count.
struct ConversationSnapshot {
    QString title;
    QStringList tags;                    // the other header texts, in reading order
    QList<ConversationMessage> messages; // top to bottom
    std::optional<QRectF> visibleFrame;  // the message area really visible (composer cut off)
    QList<QRectF> rowFrames;             // row groups intersecting the visible area, top to bottom

    bool operator==(const ConversationSnapshot& other) const
    {
        return title == other.title && tags == other.tags && messages == other.messages;
    }
};

} // namespace wexora
