#include "chatapps/ConversationMessage.h"

#include "engine/MessageFingerprint.h"

namespace wexora {

QString ConversationMessage::key() const
{
    const QString senderPart = sender ? messageFingerprint(*sender) : QStringLiteral("-");
    return toString(direction) + QLatin1Char('|') + senderPart + QLatin1Char('|') + messageFingerprint(text);
}

} // namespace wexora
