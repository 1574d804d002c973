#pragma once

#include "base/EnumNames.h"

#include <QtCore/QHashFunctions>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include <optional>

namespace wexora {

// One message as read from a native chat window. Equality is the message itself (direction,
// sender, text, attachment); where it sat on screen and its day label do not take part.
struct ConversationMessage {
    // Who wrote it; stored by case name.
    enum class Direction { incoming, outgoing, system };

    Direction direction = Direction::incoming;
    std::optional<QString> sender; // incoming messages only
    QString text;                  // lines joined with a line feed, trimmed
    bool hasAttachment = false;
    std::optional<QRectF> frame; // the bubble
    std::optional<QRectF> rowFrame;
    std::optional<QString> day; // the last date separator above it

    // The identity of a message across reads: direction name, "|", the sender's fingerprint (or "-"),
    // "|", the text's fingerprint. Deliberately without a position: the same message read again at
    // another place on screen keeps its key.
    QString key() const;

    bool operator==(const ConversationMessage& other) const
    {
        return direction == other.direction && sender == other.sender && text == other.text &&
               hasAttachment == other.hasAttachment;
    }
};

constexpr std::u16string_view caseName(ConversationMessage::Direction value)
{
    switch (value) {
    case ConversationMessage::Direction::incoming:
        return u"incoming";
    case ConversationMessage::Direction::outgoing:
        return u"outgoing";
    case ConversationMessage::Direction::system:
        return u"system";
    }
    return {};
}

// Hashes the case name, as the stored form does.
inline size_t qHash(ConversationMessage::Direction direction, size_t seed = 0) noexcept
{
    return ::qHash(toString(direction), seed);
}

} // namespace wexora
