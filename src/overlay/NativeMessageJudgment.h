#pragma once

#include "chatapps/ConversationMessage.h"
#include "engine/ShieldedMessage.h"
#include "engine/SoftenLevel.h"
#include "engine/ThornAnalysis.h"
#include "overlay/NativeIMApp.h"
#include "overlay/NativeMessageDecision.h"
#include "session/ShieldRow.h"

#include <QtCore/QStringList>

#include <optional>

namespace wexora {

class ShieldEngine;
struct ProtectedChat;

// A native message as the shield core reads it: from others only when incoming; a text that is blank once
// object-replacement characters (attachments) are removed is a row without text.
ShieldRow nativeShieldRow(const ConversationMessage& message);

// The names masking hides for a message of a chat: the chat title, then the sender when there is one.
// The model request and the service probe of a message both take exactly these.
QStringList namesToMask(const QString& title, const ConversationMessage& message);

// The overlay's decision for one message of a protected chat, and what the controller must do for it.
struct NativeMessageJudgment {
    enum class Effect {
        none,
        softened,    // count its thorns, raise the pet's success revision, maybe nudge
        processing,  // the outcome is pending elsewhere: the render is processing
        needsModel,  // start one model request for `analysisKey` (unless one runs) with `names`; processing
        serviceDown, // report the service down and probe it with `names`
    };

    NativeMessageDecision decision;
    Effect effect = Effect::none;
    ThornAnalysis analysis; // the local analysis, when the message was judged
    QStringList names;      // needsModel and serviceDown: the names the request or probe masks
    QString analysisKey;    // needsModel: one request per text, level and masking

    bool operator==(const NativeMessageJudgment&) const = default;
};

// Notice texts of the cards that cannot show a softened text.
inline constexpr auto kUnsafeNotice = "这条消息暂时无法显示摘要。";
inline constexpr auto kServiceDownNotice = "消息正在处理，稍后补上。";

// The decision for a known outcome (tags only when the settings show tone tags). `names` go to the probe
// of a service-down outcome.
NativeMessageJudgment judgmentForOutcome(const ShieldedMessage::Outcome& outcome, const ThornAnalysis& analysis,
                                         SoftenLevel level, bool showToneTags, const QStringList& names);

// The decision for one message of a protected chat (`chat`) titled `title`, through the shield core:
// outgoing and system messages, senders the chat does not shield and blank texts show; otherwise the
// engine's cached or immediate outcome, else the model must answer.
NativeMessageJudgment judgeNativeMessage(ShieldEngine& engine, const ConversationMessage& message,
                                         const ProtectedChat& chat, const QString& title, SoftenLevel level,
                                         bool maskNames, bool showToneTags);

// Keys of the softened-message bookkeeping: client, "|", fingerprint of the title, "|", fingerprint of the
// text (the last softened and last thorny message met); the nudge key leaves out the text.
QString softenedMessageKey(NativeIMApp app, const QString& title, const QString& text);
QString thornNudgeKey(NativeIMApp app, const QString& title);
inline constexpr auto kThornNudgeText = "我先看着，你按自己的节奏来。";

} // namespace wexora
