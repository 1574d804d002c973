#include "chatapps/ConversationMemory.h"

#include "chatapps/ConversationDays.h"
#include "chatapps/ConversationSnapshot.h"
#include "engine/MessageFingerprint.h"

#include <algorithm>

namespace wexora {

namespace {

bool hasRealId(const ContextLine& line)
{
    return !line.id.isEmpty() && !line.id.startsWith(QLatin1String("fp:"));
}

QList<ContextLine> lastLines(QList<ContextLine> lines, qsizetype count)
{
    if (lines.size() > count)
        lines.remove(0, lines.size() - count);
    return lines;
}

ConversationMemory::Context contextAt(const QList<ContextLine>& stored, qsizetype index, int limit)
{
    const qsizetype wanted = std::max(limit - 1, 0);
    const qsizetype first = std::max<qsizetype>(index - wanted, 0);
    return {.line = stored[index], .before = stored.mid(first, index - first)};
}

} // namespace

QString ConversationMemory::identityKey(const ContextLine& line)
{
    if (hasRealId(line))
        return QStringLiteral("id:") + line.id;
    const QString side = line.direction == MessageDirection::outgoing ? QStringLiteral("out") : QStringLiteral("in");
    return QStringLiteral("c:") + side + QLatin1Char('|') + line.sender.value_or(QString()) + QLatin1Char('|') +
           splitWords(line.text).join(QLatin1Char(' '));
}

std::optional<int> ConversationMemory::overlapOffset(const QList<ContextLine>& stored,
                                                     const QList<ContextLine>& incoming)
{
    if (stored.isEmpty() || incoming.isEmpty())
        return std::nullopt;
    QStringList storedKeys;
    storedKeys.reserve(stored.size());
    for (const ContextLine& line : stored)
        storedKeys.append(identityKey(line));
    QStringList newKeys;
    newKeys.reserve(incoming.size());
    for (const ContextLine& line : incoming)
        newKeys.append(identityKey(line));

    const int storedCount = static_cast<int>(stored.size());
    const int newCount = static_cast<int>(incoming.size());
    std::optional<int> best;
    int bestOverlap = 0;
    for (int offset = -(newCount - 1); offset <= storedCount - 1; ++offset) {
        const int firstJ = std::max(0, -offset);
        const int endJ = std::min(newCount, storedCount - offset);
        const int overlap = endJ - firstJ;
        if (overlap <= 0)
            continue;
        bool agrees = true;
        for (int j = firstJ; j < endJ && agrees; ++j)
            agrees = newKeys[j] == storedKeys[offset + j];
        if (!agrees)
            continue;
        // One line matched by its words alone is too weak: short replies repeat.
        if (overlap < 2 && !hasRealId(incoming[firstJ]))
            continue;
        // Offsets rise, so an equal overlap found later is the later position and wins the tie.
        if (!best || overlap >= bestOverlap) {
            best = offset;
            bestOverlap = overlap;
        }
    }
    return best;
}

void ConversationMemory::record(const QList<ContextLine>& lines, const QString& chat)
{
    QList<ContextLine> incoming;
    for (const ContextLine& line : lines) {
        if (!line.text.trimmed().isEmpty())
            incoming.append(line);
    }
    if (incoming.isEmpty())
        return;
    fillDaysForward(incoming);

    const QList<ContextLine> stored = m_chats.value(chat);
    const std::optional<int> offset = overlapOffset(stored, incoming);
    if (!offset) {
        m_chats.insert(chat, lastLines(std::move(incoming), kMaxLinesPerChat));
        return;
    }
    const qsizetype o = *offset;
    for (qsizetype j = 0; j < incoming.size(); ++j) {
        const qsizetype index = o + j;
        if (!incoming[j].day && index >= 0 && index < stored.size())
            incoming[j].day = stored[index].day;
    }
    QList<ContextLine> merged;
    if (o > 0)
        merged.append(stored.mid(0, o));
    merged.append(incoming);
    const qsizetype after = o + incoming.size();
    if (after < stored.size())
        merged.append(stored.mid(after));
    fillDaysForward(merged);
    m_chats.insert(chat, lastLines(std::move(merged), kMaxLinesPerChat));
}

std::optional<ConversationMemory::Context> ConversationMemory::contextForLine(const QString& chat,
                                                                              const ContextLine& line, int limit) const
{
    const auto found = m_chats.constFind(chat);
    if (found == m_chats.constEnd())
        return std::nullopt;
    const QString key = identityKey(line);
    const QList<ContextLine>& stored = *found;
    for (qsizetype k = stored.size() - 1; k >= 0; --k) {
        if (identityKey(stored[k]) == key)
            return contextAt(stored, k, limit);
    }
    return std::nullopt;
}

std::optional<ConversationMemory::Context> ConversationMemory::contextForID(const QString& chat, const QString& id,
                                                                            int limit) const
{
    const auto found = m_chats.constFind(chat);
    if (found == m_chats.constEnd())
        return std::nullopt;
    const QList<ContextLine>& stored = *found;
    for (qsizetype k = stored.size() - 1; k >= 0; --k) {
        if (stored[k].id == id)
            return contextAt(stored, k, limit);
    }
    return std::nullopt;
}

QStringList ConversationMemory::earlierLines(const ContextLine& target, const QList<ContextLine>& before, int limit)
{
    return wexora::earlierLines(target, before, limit);
}

QList<ContextLine> ConversationSnapshot::contextLines(const QString& fallbackSender) const
{
    QList<ContextLine> lines;
    lines.reserve(messages.size());
    for (const ConversationMessage& message : messages) {
        if (message.direction == ConversationMessage::Direction::system || message.text.isEmpty())
            continue;
        const bool outgoing = message.direction == ConversationMessage::Direction::outgoing;
        lines.append(ContextLine{
            .id = QStringLiteral("fp:") + message.key(),
            .text = message.text,
            .direction = outgoing ? MessageDirection::outgoing : MessageDirection::incoming,
            .sender = outgoing ? std::nullopt : std::optional<QString>(message.sender.value_or(fallbackSender)),
            .day = message.day,
        });
    }
    return lines;
}

} // namespace wexora
