#pragma once

// A small protected chat as the overlay's views see it: a message area with calm messages that show
// through, a softened, a pending and a notice card, and one message the user peeked at. The layout is
// built by the real layout rules with the real card font.
#include "chatapps/ConversationSnapshot.h"
#include "overlay/NativeMessageDecision.h"
#include "overlay/NativeShieldLayout.h"

#include <QtCore/QDir>
#include <QtCore/QSet>
#include <QtGui/QImage>

namespace wexora::fixtures {

using namespace Qt::StringLiterals;

// The message area in accessibility coordinates (top left of the primary screen).
inline const QRectF kVisibleFrame(200, 100, 520, 480);

inline ConversationMessage incoming(const QString& text, QRectF frame, QRectF row)
{
    ConversationMessage message;
    message.direction = ConversationMessage::Direction::incoming;
    message.sender = u"王经理"_s;
    message.text = text;
    message.frame = frame;
    message.rowFrame = row;
    return message;
}

inline ConversationSnapshot chatSnapshot()
{
    ConversationSnapshot snapshot;
    snapshot.title = u"季度汇报群"_s;
    snapshot.visibleFrame = kVisibleFrame;
    snapshot.messages = {
        incoming(u"今天下午三点开会，记得带上季度报表。"_s, {220, 115, 260, 40}, {200, 110, 520, 50}),
        incoming(u"你到底有没有脑子？报表拖了三天还没交！"_s, {220, 175, 300, 60}, {200, 170, 520, 70}),
        ConversationMessage{.direction = ConversationMessage::Direction::outgoing,
                            .text = u"好的，马上整理。"_s,
                            .frame = QRectF(560, 255, 140, 36),
                            .rowFrame = QRectF(200, 250, 520, 46)},
        incoming(u"别找借口，今天必须给我！"_s, {220, 310, 240, 40}, {200, 305, 520, 50}),
        incoming(u"再这样下去你就别干了。"_s, {220, 370, 280, 40}, {200, 365, 520, 50}),
        incoming(u"这点小事都做不好？"_s, {220, 440, 260, 36}, {200, 435, 520, 46}),
    };
    for (const ConversationMessage& message : snapshot.messages)
        snapshot.rowFrames.append(*message.rowFrame);
    return snapshot;
}

inline QList<NativeMessageDecision> chatDecisions()
{
    return {
        NativeMessageDecision::show(),
        NativeMessageDecision::softened(u"对方希望你尽快提交拖延三天的季度报表，语气比较急。"_s, {ToneTag::impatient}),
        NativeMessageDecision::show(),
        NativeMessageDecision::pending(),
        NativeMessageDecision::notice(u"这条消息语气较重，已为你折叠。"_s),
        NativeMessageDecision::softened(u"对方觉得这件事不难。"_s, {}),
    };
}

// The layout of the chat with its last message peeked at.
inline NativeShieldLayout chatLayout()
{
    const ConversationSnapshot snapshot = chatSnapshot();
    return NativeShieldLayout::build(snapshot, chatDecisions(), {snapshot.messages.last().key()});
}

// Where a widget test writes what a person should look at.
inline QString renderPath(const QString& name)
{
    const QString dir = QStringLiteral(WEXORA_OVERLAY_RENDER_DIR);
    QDir().mkpath(dir);
    return dir + u'/' + name + u".png"_s;
}

// Colour distance, channel by channel, ignoring alpha.
inline int colorDistance(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

} // namespace wexora::fixtures
