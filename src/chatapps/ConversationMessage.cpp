#include "chatapps/ConversationMessage.h"

#include "engine/MessageFingerprint.h"

namespace wexora {

QString toString(ConversationMessage::Direction direction)
{
    switch (direction) {
    case ConversationMessage::Direction::incoming:
        return QStringLiteral("incoming");
    case ConversationMessage::Direction::outgoing:
        return QStringLiteral("outgoing");
    case ConversationMessage::Direction::system:
        return QStringLiteral("system");
    }
    return QStringLiteral("incoming");
}

std::optional<ConversationMessage::Direction> conversationDirectionFromString(QStringView text)
{
    for (const auto direction : {ConversationMessage::Direction::incoming, ConversationMessage::Direction::outgoing,
                                 ConversationMessage::Direction::system}) {
        if (text == toString(direction)) {
            return direction;
        }
    }
    return std::nullopt;
}

QString ConversationMessage::key() const
{
    const QString senderPart = sender ? messageFingerprint(*sender) : QStringLiteral("-");
    return toString(direction) + QLatin1Char('|') + senderPart + QLatin1Char('|') + messageFingerprint(text);
}

} // namespace wexora
