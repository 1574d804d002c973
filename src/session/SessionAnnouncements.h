#pragma once

#include "engine/ShieldedMessage.h"

#include <QtCore/QString>

#include <optional>
#include <variant>

namespace wexora {

// The texts of the user's skin that the session's notifications speak with (always its light preset).
struct SessionSkinTexts {
    QString loginExpiredTitle;
    QString loginExpiredBody;
    QString mascot;     // written before "挡下 " in a notification's subtitle
    QString unit;       // after the thorn count
    QString softening;  // shown while the service cannot soften a message
    QString unsafeText; // shown when no rewrite could be trusted
};

// What the session tells the user, before it is worded.
struct LoginExpiredAnnouncement {
    bool operator==(const LoginExpiredAnnouncement&) const = default;
};

// A new message of a protected chat: `text` is what stands for it (the preview, or its softened form), `thorns`
// the thorns the shield took out of it.
struct NewMessageAnnouncement {
    QString chat;
    QString text;
    qsizetype thorns = 0;
    bool operator==(const NewMessageAnnouncement&) const = default;
};

using SessionAnnouncement = std::variant<LoginExpiredAnnouncement, NewMessageAnnouncement>;

// A notification as posted: desktop notifications have a title and a body only.
struct WordedAnnouncement {
    QString title;
    QString body;
    std::optional<QString> chat; // the chat a tap opens
    bool operator==(const WordedAnnouncement&) const = default;
};

// The one place where announcements get their words.
namespace announcements {

// The subtitle ("<mascot>挡下 <n> <unit>", only with a thorn) leads the body on its own line.
WordedAnnouncement word(const SessionAnnouncement& announcement, const SessionSkinTexts& texts);

// What stands for a new message whose text went through softening, "<sender>：" first when it has one; none
// for a clean outcome, which is announced with its preview. The skin texts are those of when the message
// was handled.
std::optional<QString> softenedText(const ShieldedMessage::Outcome& outcome, const std::optional<QString>& sender,
                                    const SessionSkinTexts& texts);

} // namespace announcements

} // namespace wexora
