#pragma once

#include "chatapps/ContextLine.h"
#include "chatapps/FeishuConversationItem.h"
#include "chatapps/FeishuRawWebMessage.h"
#include "engine/ShieldedMessage.h"
#include "session/ShieldDecisions.h"
#include "session/ShieldRow.h"

#include <QtCore/QMap>
#include <QtCore/QSet>

#include <optional>

namespace wexora {

// How the web client's rows of the open chat become the shield's rows and shown messages.
namespace webrows {

// The rows that are messages, top to bottom: empty text rows and the client's other rows (date lines, tips)
// are left out.
QList<FeishuRawWebMessage> shownRows(const QList<FeishuRawWebMessage>& raw);

// Rows whose side the page cannot tell are judged: a hostile message must not slip through as an own one.
ShieldRow shieldRow(const FeishuRawWebMessage& row);

// The row's page id, else "fp:" and the fingerprint of side, sender and text, with "#<n>" for repeats; none
// for a page id already met (the row is a copy of a shown one). Records the id in `seen`.
std::optional<QString> messageId(const FeishuRawWebMessage& row, QSet<QString>& seen);

ShieldedMessage shieldedMessage(const FeishuRawWebMessage& row, QString id, RowJudgment judgment);

// The counts of the list, the rows and the outcomes for the "domStats" event; never a text.
QMap<QString, QString> domStats(const QList<FeishuConversationItem>& conversations,
                                const QList<FeishuRawWebMessage>& rows, const QList<ShieldedMessage>& messages,
                                const QString& chatKind);

// A shown message as a line of the chat memory and of a counter-reply's context.
ContextLine contextLine(const ShieldedMessage& message);

} // namespace webrows

} // namespace wexora
