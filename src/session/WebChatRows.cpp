#include "session/WebChatRows.h"

#include "base/EnumNames.h"
#include "chatapps/FeishuWebRowRules.h"
#include "engine/MessageFingerprint.h"
#include "session/MessageDay.h"

#include <QtCore/QStringList>

#include <algorithm>

namespace wexora::webrows {

namespace {

MessageDirection directionOf(const QString& text)
{
    if (text == QLatin1String("self"))
        return MessageDirection::outgoing;
    if (text == QLatin1String("other"))
        return MessageDirection::incoming;
    return MessageDirection::unknown;
}

QString outcomeName(const ShieldedMessage::Outcome& outcome)
{
    using Kind = ShieldedMessage::Outcome::Kind;
    switch (outcome.kind()) {
    case Kind::softened:
        return QStringLiteral("softened");
    case Kind::unsafe:
        return QStringLiteral("unsafe_") + toString(outcome.asUnsafe()->failure);
    case Kind::nonText:
        return QStringLiteral("nonText");
    case Kind::clean:
        return QStringLiteral("clean");
    case Kind::pending:
        return QStringLiteral("pending");
    case Kind::serviceUnavailable:
        return QStringLiteral("down");
    }
    return {};
}

} // namespace

QList<FeishuRawWebMessage> shownRows(const QList<FeishuRawWebMessage>& raw)
{
    QList<FeishuRawWebMessage> rows;
    rows.reserve(raw.size());
    for (const FeishuRawWebMessage& row : raw) {
        if (row.text.isEmpty() && row.kind.value_or(QStringLiteral("text")) == QLatin1String("text"))
            continue;
        if (isNonMessageRowClass(row.className))
            continue;
        rows.append(row);
    }
    std::ranges::stable_sort(rows, {}, &FeishuRawWebMessage::y);
    return rows;
}

ShieldRow shieldRow(const FeishuRawWebMessage& row)
{
    const bool nonText = row.kind && *row.kind != QLatin1String("text") && row.text.isEmpty();
    return ShieldRow{.text = row.text,
                     .sender = row.sender && !row.sender->isEmpty() ? row.sender : std::nullopt,
                     .fromOthers = row.direction != QLatin1String("self"),
                     .nonTextKind = nonText ? row.kind : std::nullopt};
}

std::optional<QString> messageId(const FeishuRawWebMessage& row, QSet<QString>& seen)
{
    QString id;
    if (!row.key.isEmpty()) {
        if (seen.contains(row.key))
            return std::nullopt;
        id = row.key;
    } else {
        const QString base =
            QStringLiteral("fp:") + messageFingerprint(row.direction + QLatin1Char('|') +
                                                       row.sender.value_or(QString()) + QLatin1Char('|') + row.text);
        id = base;
        for (int counter = 1; seen.contains(id); ++counter)
            id = base + QLatin1Char('#') + QString::number(counter);
    }
    seen.insert(id);
    return id;
}

ShieldedMessage shieldedMessage(const FeishuRawWebMessage& row, QString id, RowJudgment judgment)
{
    return ShieldedMessage{.id = std::move(id),
                           .original = row.text,
                           .sender = row.sender && !row.sender->isEmpty() ? row.sender : std::nullopt,
                           .direction = directionOf(row.direction),
                           .analysis = std::move(judgment.analysis),
                           .outcome = std::move(judgment.outcome),
                           .edited = row.edited.value_or(false),
                           .day = normalizedDay(row.day),
                           .rich = row.rich};
}

QMap<QString, QString> domStats(const QList<FeishuConversationItem>& conversations,
                                const QList<FeishuRawWebMessage>& rows, const QList<ShieldedMessage>& messages,
                                const QString& chatKind)
{
    int withPreview = 0;
    int withUnread = 0;
    for (const FeishuConversationItem& item : conversations) {
        withPreview += item.preview && !item.preview->isEmpty() ? 1 : 0;
        withUnread += item.unread && *item.unread > 0 ? 1 : 0;
    }
    int incoming = 0;
    int outgoing = 0;
    int unknown = 0;
    int withSender = 0;
    int nonText = 0;
    int edited = 0;
    for (const FeishuRawWebMessage& row : rows) {
        const MessageDirection direction = directionOf(row.direction);
        incoming += direction == MessageDirection::incoming ? 1 : 0;
        outgoing += direction == MessageDirection::outgoing ? 1 : 0;
        unknown += direction == MessageDirection::unknown ? 1 : 0;
        withSender += row.sender && !row.sender->isEmpty() ? 1 : 0;
        nonText += row.kind.value_or(QStringLiteral("text")) != QLatin1String("text") ? 1 : 0;
        edited += row.edited.value_or(false) ? 1 : 0;
    }
    QMap<QString, int> counts;
    for (const ShieldedMessage& message : messages)
        ++counts[outcomeName(message.outcome)];
    QStringList outcomes;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        outcomes.append(it.key() + QLatin1Char(':') + QString::number(it.value()));
    return {{QStringLiteral("convs"), QString::number(conversations.size())},
            {QStringLiteral("convsWithPreview"), QString::number(withPreview)},
            {QStringLiteral("convsWithUnread"), QString::number(withUnread)},
            {QStringLiteral("rows"), QString::number(rows.size())},
            {QStringLiteral("incoming"), QString::number(incoming)},
            {QStringLiteral("outgoing"), QString::number(outgoing)},
            {QStringLiteral("unknownDir"), QString::number(unknown)},
            {QStringLiteral("withSender"), QString::number(withSender)},
            {QStringLiteral("nonText"), QString::number(nonText)},
            {QStringLiteral("edited"), QString::number(edited)},
            {QStringLiteral("outcomes"), outcomes.join(QLatin1Char(','))},
            {QStringLiteral("chatKind"), chatKind}};
}

ContextLine contextLine(const ShieldedMessage& message)
{
    return {.id = message.id,
            .text = message.original,
            .direction = message.direction,
            .sender = message.sender,
            .day = message.day};
}

} // namespace wexora::webrows
