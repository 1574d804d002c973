#include "windows/ProtectedChatsRows.h"

#include "base/TextUnits.h"
#include "engine/ThornDetector.h"
#include "session/PreviewWatcher.h"

#include <algorithm>

namespace wexora::protected_chats {

bool sameText(QStringView a, QStringView b)
{
    return text::canonicallyEqual(a, b);
}

bool containsText(QStringView haystack, QStringView part)
{
    if (part.isEmpty())
        return true;
    const QString whole = text::nfc(haystack);
    const QString needle = text::nfc(part);
    if (needle.size() > whole.size())
        return false;
    // A match must start and end between characters: "e" is not in "é" written with a combining accent.
    const std::vector<qsizetype> bounds = text::characterBoundaries(whole);
    const auto isBoundary = [&](qsizetype at) { return std::binary_search(bounds.begin(), bounds.end(), at); };
    for (qsizetype from = whole.indexOf(needle); from >= 0; from = whole.indexOf(needle, from + 1)) {
        if (isBoundary(from) && isBoundary(from + needle.size()))
            return true;
    }
    return false;
}

QList<ProtectedChatsFeishuRow> feishuRows(const QList<ProtectedChat>& chats,
                                          const QList<FeishuConversationItem>& conversations,
                                          const QSet<ChatSource>& shieldSources, const QString& query)
{
    if (!shieldSources.contains(ChatSource::feishu))
        return {};
    QStringList titles;
    for (const ProtectedChat& chat : chats) {
        if (chat.source == ChatSource::feishu)
            titles.append(chat.title);
    }
    const auto listed = [&](const QString& title) {
        return std::ranges::any_of(titles, [&](const QString& other) { return sameText(other, title); });
    };
    for (const FeishuConversationItem& item : conversations) {
        if (!listed(item.title))
            titles.append(item.title);
    }
    const QString needle = text::trimmedWhitespace(query);
    QList<ProtectedChatsFeishuRow> rows;
    for (const QString& title : titles) {
        if (!needle.isEmpty() && !containsText(title, needle))
            continue;
        ProtectedChatsFeishuRow row{.title = title, .item = std::nullopt};
        for (const FeishuConversationItem& item : conversations) {
            if (sameText(item.title, title)) {
                row.item = item;
                break;
            }
        }
        rows.append(row);
    }
    return rows;
}

QList<ProtectedChat> nativeChats(const QList<ProtectedChat>& chats)
{
    QList<ProtectedChat> result;
    for (const ProtectedChat& chat : chats) {
        if (chat.source != ChatSource::feishu)
            result.append(chat);
    }
    return result;
}

ProtectedChat::Kind kindForConversation(const std::optional<FeishuConversationItem>& item)
{
    if (!item)
        return ProtectedChat::Kind::direct;
    const PreviewWatcher::Split split = PreviewWatcher::splitSender(item->preview.value_or(QString()));
    return split.sender ? ProtectedChat::Kind::group : ProtectedChat::Kind::direct;
}

std::optional<QString> visiblePreview(const std::optional<FeishuConversationItem>& item)
{
    if (!item || !item->preview || item->preview->isEmpty())
        return std::nullopt;
    if (!ThornDetector::analyze(*item->preview).isEmpty())
        return std::nullopt;
    return item->preview;
}

QString kindName(ProtectedChat::Kind kind)
{
    return kind == ProtectedChat::Kind::group ? QStringLiteral("群聊") : QStringLiteral("单聊");
}

QString sourceName(ChatSource source)
{
    switch (source) {
    case ChatSource::wecom:
        return QStringLiteral("企业微信");
    case ChatSource::dingtalk:
        return QStringLiteral("钉钉");
    case ChatSource::feishu:
        return QStringLiteral("飞书");
    }
    return {};
}

QString nativeDetail(const ProtectedChat& chat)
{
    return sourceName(chat.source) + QStringLiteral(" · ") + kindName(chat.kind);
}

QString memberButtonLabel(const ProtectedChat& chat)
{
    if (chat.members.isEmpty())
        return kAllMembers;
    return QStringLiteral("只罩 ") + chat.members.join(QStringLiteral("、"));
}

QString switchLabel(const QString& title, bool isProtected)
{
    return isProtected ? QStringLiteral("把") + title + QStringLiteral("移出防护") : QStringLiteral("防护") + title;
}

QString badgeText(const QString& title)
{
    const QString trimmed = text::trimmedWhitespaceAndNewlines(title);
    return trimmed.isEmpty() ? QString() : text::prefixCharacters(trimmed, 1);
}

std::optional<QString> feedStatus(bool feishuShielded, bool feedEmpty, bool signedInReady)
{
    if (!feishuShielded || !feedEmpty)
        return std::nullopt;
    return signedInReady ? kReadingFeed : kSignInFirst;
}

} // namespace wexora::protected_chats
