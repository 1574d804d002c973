#include "session/PreviewWatcher.h"

#include "base/TextUnits.h"

namespace wexora {

QList<PreviewWatcher::Event> PreviewWatcher::ingest(const QList<FeishuConversationItem>& items,
                                                    const QSet<QString>& protectedTitles,
                                                    const std::optional<QString>& activeTitle, const QDateTime& now)
{
    if (!m_firstIngest && !items.isEmpty())
        m_firstIngest = now;
    const bool warm = m_firstIngest && m_firstIngest->secsTo(now) >= kWarmUpSeconds;
    QList<Event> events;
    for (const FeishuConversationItem& item : items) {
        const QString key = text::trimmedWhitespaceAndNewlines(item.title);
        const QString preview = text::trimmedWhitespaceAndNewlines(item.preview.value_or(QString()));
        if (preview.isEmpty())
            continue;
        const auto found = m_last.constFind(key);
        const std::optional<QString> previous =
            found == m_last.constEnd() ? std::nullopt : std::optional<QString>(*found);
        m_last.insert(key, preview);
        if (!warm || !protectedTitles.contains(key))
            continue;
        if (previous == preview)
            continue;
        if (item.unread.value_or(0) <= 0)
            continue;
        if (activeTitle == key)
            continue;
        Split split = splitSender(preview);
        events.append(Event{.title = key,
                            .preview = preview,
                            .sender = std::move(split.sender),
                            .body = std::move(split.body),
                            .unread = *item.unread});
    }
    return events;
}

PreviewWatcher::Split PreviewWatcher::splitSender(const QString& preview)
{
    static const QString separators[] = {QStringLiteral("："), QStringLiteral(": ")};
    for (const QString& separator : separators) {
        const qsizetype at = preview.indexOf(separator);
        if (at < 0)
            continue;
        // Only blanks and tabs are trimmed around a name; line breaks stay and count.
        const QString name = text::trimmedWhitespace(QStringView(preview).left(at));
        const qsizetype length = text::characterCount(name);
        if (length < 1 || length > 12)
            continue;
        if (name.contains(QLatin1Char(' ')) && length > 8)
            continue;
        return Split{.sender = name, .body = preview.mid(at + separator.size())};
    }
    return Split{.sender = std::nullopt, .body = preview};
}

} // namespace wexora
