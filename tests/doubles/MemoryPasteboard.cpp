#include "doubles/MemoryPasteboard.h"

namespace wexora {

void MemoryPasteboard::setRefusesWrites(bool refuses)
{
    std::lock_guard lock(m_mutex);
    m_refusesWrites = refuses;
}

qint64 MemoryPasteboard::changeCount() const
{
    std::lock_guard lock(m_mutex);
    return m_changeCount;
}

QList<PasteboardItem> MemoryPasteboard::items() const
{
    std::lock_guard lock(m_mutex);
    return m_items;
}

qint64 MemoryPasteboard::clearContents()
{
    std::lock_guard lock(m_mutex);
    m_items.clear();
    return ++m_changeCount;
}

bool MemoryPasteboard::setString(const QString& text)
{
    std::lock_guard lock(m_mutex);
    if (m_refusesWrites) {
        return false;
    }
    const QString type = QString::fromLatin1(kPlainTextType);
    m_items.append(PasteboardItem{{type}, {{type, text.toUtf8()}}});
    ++m_changeCount;
    return true;
}

bool MemoryPasteboard::writeItems(const QList<PasteboardItem>& items)
{
    std::lock_guard lock(m_mutex);
    if (m_refusesWrites) {
        return false;
    }
    m_items.append(items);
    ++m_changeCount;
    return true;
}

std::optional<QString> MemoryPasteboard::string() const
{
    std::lock_guard lock(m_mutex);
    const QString type = QString::fromLatin1(kPlainTextType);
    for (const PasteboardItem& item : m_items) {
        if (item.data.contains(type)) {
            return QString::fromUtf8(item.data.value(type));
        }
    }
    return std::nullopt;
}

} // namespace wexora
