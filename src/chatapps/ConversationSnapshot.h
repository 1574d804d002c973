#pragma once

#include "chatapps/ContextLine.h"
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

    // One context line per message with text, in order, system messages left out: id "fp:", direction,
    // "|", sender fingerprint (or "-"), "|", text fingerprint; incoming lines without a sender take
    // `fallbackSender`; outgoing lines have none.
    QList<ContextLine> contextLines(const QString& fallbackSender) const;

    bool operator==(const ConversationSnapshot& other) const
    {
        return title == other.title && tags == other.tags && messages == other.messages;
    }
};

} // namespace wexora
