#pragma once

#include "chatapps/AXNode.h"
#include "chatapps/ConversationMessage.h"
#include "chatapps/NativeChatBounds.h"

#include <QtCore/QList>
#include <QtCore/QRectF>

#include <optional>

namespace wexora {

// Whether a header text is a time or date rather than a title or tag ("12:30", "昨天 12:30",
// "2024-05-01", digits only, empty).
bool isTimestampText(const QString& text);

// Reads a WeCom or DingTalk chat window from a dump: the message list is an "AXTable" between the
// chat column's bounds, the header texts sit above it, the composer cuts off the bottom of the
// visible area, rows group into messages with a direction from avatars or geometry, and centred
// texts are day separators. Pure functions: no attribute is read, the same dump gives the same result.
namespace ConversationReader {

struct Layout {
    int table = 0;
    std::optional<int> scrollArea;
    QList<int> header; // reading order, never empty
    QRectF visible;
    QRectF tableFrame;
    bool operator==(const Layout&) const = default;
};

struct RowGroup {
    QList<int> members;
    QRectF frame;
    bool operator==(const RowGroup&) const = default;
};

std::optional<Layout> layout(const QList<AXNode>& nodes, const std::optional<QRectF>& window,
                             const std::optional<NativeChatBounds>& bounds);
QRectF trimVisibleFrame(const QList<AXNode>& nodes, int table, const QRectF& visible, double left, double right);
QList<RowGroup> rowGroups(const QList<AXNode>& nodes, int table);
std::optional<ConversationMessage> message(const RowGroup& group, const QList<AXNode>& nodes, const QRectF& tableFrame,
                                           const QRectF& visible);
std::optional<QString> dayLabel(const QList<int>& members, const QList<AXNode>& nodes, const QRectF& tableFrame);
ConversationMessage::Direction side(const QRectF& bubble, const QRectF& tableFrame);
QList<ConversationMessage> messages(const QList<AXNode>& nodes, int table, const QRectF& visible);
QList<QRectF> rowFrames(const QList<AXNode>& nodes, int table, const QRectF& visible);

} // namespace ConversationReader

} // namespace wexora
