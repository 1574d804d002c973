#pragma once

#include "chatapps/FeishuDesktopContext.h"
#include "chatapps/FeishuDesktopSelection.h"

#include <QtCore/QPointF>
#include <QtCore/QUuid>

#include <optional>
#include <variant>

namespace wexora::FeishuDesktopQuickReply {

inline constexpr double kSendAppTimeout = 0.08;
inline constexpr double kSendSearchDeadline = 0.06;
inline constexpr int kSendButtonWalkLimit = 6;

// What made the send guard look: Return or keypad Enter with the modifiers held, or a click at a
// point (global coordinates, top-left origin).
struct SendKeyTrigger {
    Qt::KeyboardModifiers modifiers;
};
struct SendClickTrigger {
    QPointF point;
};
using SendTrigger = std::variant<SendKeyTrigger, SendClickTrigger>;

// A draft about to be sent in the client, captured on the send guard's thread.
struct SendDraft {
    QUuid id;
    qint32 pid = 0;
    AXElement app; // made for the capture, messaging time-out 0.08 s
    AXElement window;
    AXElement pane;
    AXElement composer;
    QString title;
    QString text; // the normalised composer text; never blank

    // The draft's conversation is still on screen and its composer still holds exactly the text.
    bool isUnchanged() const;
    // The same draft: pid, title, text, window, pane and composer; not the id or the app element.
    bool matches(const SendDraft& other) const;
    // The captured place, for revalidation and putting text back.
    Selection selection() const;
};

// The draft the trigger would send; none when the event is not the send of a draft.
std::optional<SendDraft> captureSendDraft(const FeishuDesktopContext& context, qint32 pid, const SendTrigger& trigger);

} // namespace wexora::FeishuDesktopQuickReply
