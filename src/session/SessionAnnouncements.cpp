#include "session/SessionAnnouncements.h"

#include <QtCore/QStringList>

namespace wexora::announcements {

namespace {

struct Wording {
    const SessionSkinTexts& texts;

    WordedAnnouncement operator()(const LoginExpiredAnnouncement&) const
    {
        return {.title = texts.loginExpiredTitle, .body = texts.loginExpiredBody};
    }

    WordedAnnouncement operator()(const NewMessageAnnouncement& message) const
    {
        QString body = message.text;
        if (message.thorns >= 1)
            body = texts.mascot + QStringLiteral("挡下 ") + QString::number(message.thorns) + QLatin1Char(' ') +
                   texts.unit + QLatin1Char('\n') + message.text;
        return {.title = message.chat, .body = body, .chat = message.chat};
    }
};

} // namespace

WordedAnnouncement word(const SessionAnnouncement& announcement, const SessionSkinTexts& texts)
{
    return std::visit(Wording{texts}, announcement);
}

std::optional<QString> softenedText(const ShieldedMessage::Outcome& outcome, const std::optional<QString>& sender,
                                    const SessionSkinTexts& texts)
{
    using Kind = ShieldedMessage::Outcome::Kind;
    QString text;
    switch (outcome.kind()) {
    case Kind::clean:
        return std::nullopt;
    case Kind::softened: {
        const ShieldedMessage::Outcome::Softened* softened = outcome.asSoftened();
        text = softened->text.value_or(softened->points.join(QStringLiteral("；")));
        break;
    }
    case Kind::serviceUnavailable:
        text = texts.softening;
        break;
    case Kind::unsafe:
    case Kind::nonText:
    case Kind::pending:
        text = texts.unsafeText;
        break;
    }
    if (sender)
        return *sender + QStringLiteral("：") + text;
    return text;
}

} // namespace wexora::announcements
