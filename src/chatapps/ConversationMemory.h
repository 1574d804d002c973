#pragma once

#include "chatapps/ContextLine.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace wexora {

// The most recent lines read per chat (keyed by its title), oldest first, so a counter-reply can see
// lines already scrolled out of view. A plain value kept in memory by its owner; never stored.
class ConversationMemory {
public:
    static constexpr int kMaxLinesPerChat = 30;

    // A stored line and the stored lines just before it, oldest first.
    struct Context {
        ContextLine line;
        QList<ContextLine> before;
        bool operator==(const Context&) const = default;
    };

    // Merges a read of a chat into its stored lines: blank lines dropped, days filled forward, the read
    // replacing the stored lines it overlaps; without an acceptable overlap the read replaces them all.
    // At most 30 lines are kept, the oldest dropped first. A read with nothing left changes nothing.
    void record(const QList<ContextLine>& lines, const QString& chat);
    // The newest stored line with the identity of `line`, with at most limit - 1 lines before it.
    std::optional<Context> contextForLine(const QString& chat, const ContextLine& line, int limit) const;
    // The same, matching the message id exactly.
    std::optional<Context> contextForID(const QString& chat, const QString& id, int limit) const;

    const QHash<QString, QList<ContextLine>>& chats() const { return m_chats; }
    QList<ContextLine> lines(const QString& chat) const { return m_chats.value(chat); }
    // Forgets a chat (one no longer protected).
    void remove(const QString& chat) { m_chats.remove(chat); }

    // The identity of a line across reads: its real id, else its direction, sender and words. The day
    // never counts.
    static QString identityKey(const ContextLine& line);
    // Where the new read sits over the stored lines (new line j is stored line offset + j): the longest
    // overlap whose keys all agree and that is at least 2 lines or starts with a line with a real id; a
    // tie goes to the larger offset. None when nothing qualifies or either list is empty.
    static std::optional<int> overlapOffset(const QList<ContextLine>& stored, const QList<ContextLine>& incoming);
    // The lines before `target` rendered for a counter context (see ConversationDays).
    static QStringList earlierLines(const ContextLine& target, const QList<ContextLine>& before, int limit);

private:
    QHash<QString, QList<ContextLine>> m_chats;
};

} // namespace wexora
