#pragma once

#include "engine/CounterContext.h"

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QString>

#include <optional>

namespace wexora {

class ConversationMemory;
struct ConversationSnapshot;

// The native shield coordinator's plain rules, apart from the coordinator so they need no display.

// What decides, at each refresh, what the native shield may run.
struct NativeShieldInputs {
    bool trusted = false;
    bool onboardingDone = false;
    bool nativeShield = false;
    bool coolCheck = false;
    bool updateRequired = false;
    bool quickReplyInstalled = false;
};

struct NativeShieldOutcome {
    std::optional<QString> blockedReason;
    bool shieldActive = false;        // the per-client controllers may run
    bool feishuReviewAllowed = false; // the send guard's review of the Feishu client
    bool counterKeysWanted = false;

    bool guardWanted() const { return shieldActive || feishuReviewAllowed; }
    bool operator==(const NativeShieldOutcome&) const = default;
};

// What may run, from the inputs of one refresh. The blocked reason is the first row that applies: the switch
// off, onboarding not done, an update required, no trust.
NativeShieldOutcome nativeShieldOutcome(const NativeShieldInputs& inputs);

// Whether a press at `location` lies in the chat window's title strip or edges: within the frame, less than
// 44 points below its top or less than 6 points from another edge (accessibility coordinates).
bool isOnWindowChrome(const QRectF& windowFrame, QPointF location);

// Where the Feishu rant entry stands for the client's composer frame (both accessibility coordinates): flush
// with the composer's right edge, its bottom 8 points above the composer's top, 76 × 28.
QRectF feishuEntryFrame(const QRectF& composerFrame);

// The counter context of a read: the newest incoming line answered, with up to 14 earlier lines, taken from
// the chat's memory when it holds that line, else from the read itself. None without a read or an incoming
// line.
std::optional<CounterContext> counterContext(const std::optional<ConversationSnapshot>& snapshot, const QString& title,
                                             const ConversationMemory* memory);

} // namespace wexora
