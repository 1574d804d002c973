#pragma once

#include "chatapps/FeishuConversationItem.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <optional>

namespace wexora {

// The shield cannot see messages of chats that are not open, so it watches the chat list's preview lines:
// a changed preview of a protected chat with unread messages is a new message. It remembers the last
// non-empty preview per title and stays quiet for a warm-up after the first list, so what was already
// there at start is never announced.
class PreviewWatcher {
public:
    static constexpr qint64 kWarmUpSeconds = 15;

    struct Event {
        QString title;   // trimmed
        QString preview; // the whole preview, trimmed
        std::optional<QString> sender;
        QString body; // the preview without its sender part
        qint64 unread = 0;
        bool operator==(const Event&) const = default;
    };

    struct Split {
        std::optional<QString> sender;
        QString body;
        bool operator==(const Split&) const = default;
    };

    // `activeTitle` is the open chat while the application is in front, else none.
    QList<Event> ingest(const QList<FeishuConversationItem>& items, const QSet<QString>& protectedTitles,
                        const std::optional<QString>& activeTitle, const QDateTime& now);

    // Splits "name：text" or "name: text" into the sender and the body; a name of 1 to 12 characters that has
    // no blank or at most 8 characters.
    static Split splitSender(const QString& preview);

    const QHash<QString, QString>& last() const { return m_last; }
    const std::optional<QDateTime>& firstIngest() const { return m_firstIngest; }

private:
    QHash<QString, QString> m_last;
    std::optional<QDateTime> m_firstIngest;
};

} // namespace wexora
