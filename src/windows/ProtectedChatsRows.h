#pragma once

#include "base/ChatSource.h"
#include "chatapps/FeishuConversationItem.h"
#include "stores/ProtectedChat.h"

#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QStringView>

#include <optional>

namespace wexora {

class ShieldStore;

// One Feishu line of the protected-chats list: a title and the feed's conversation of that title, if any.
struct ProtectedChatsFeishuRow {
    QString title;
    std::optional<FeishuConversationItem> item;

    bool operator==(const ProtectedChatsFeishuRow&) const = default;
};

namespace protected_chats {

inline const QString kHint = QStringLiteral("在企业微信或钉钉打开会话，再从Wexora贴片选择「罩住这个会话」。");
inline const QString kSearchPlaceholder = QStringLiteral("搜索飞书里的人或群");
inline const QString kReadingFeed = QStringLiteral("正在读取飞书会话列表…");
inline const QString kSignInFirst = QStringLiteral("先在主窗口扫码登录飞书");
inline const QString kAllMembers = QStringLiteral("罩全员 · 改为只罩指定成员");
inline const QString kNotificationsSecured = QStringLiteral("已在飞书里设好通知");
inline const QString kRemove = QStringLiteral("移出防护");

// Canonical equivalence, case counting.
bool sameText(QStringView a, QStringView b);
// Whether `text` holds `part` as a run of whole characters, canonical equivalents counting as equal and case
// counting; an empty part is in every text.
bool containsText(QStringView text, QStringView part);

// The Feishu lines: stored Feishu chats first (stored order), then the feed's other titles (feed order, each
// once), kept when they contain the query trimmed of spaces and tabs; each paired with its first conversation.
// None unless Feishu is a shielded source.
QList<ProtectedChatsFeishuRow> feishuRows(const QList<ProtectedChat>& chats,
                                          const QList<FeishuConversationItem>& conversations,
                                          const QSet<ChatSource>& shieldSources, const QString& query);

// The stored chats of WeCom and DingTalk (whether shielded or not), in stored order.
QList<ProtectedChat> nativeChats(const QList<ProtectedChat>& chats);

// Turning protection on from the feed: a group when the preview names a sender, else a direct chat.
ProtectedChat::Kind kindForConversation(const std::optional<FeishuConversationItem>& item);

// The preview an unprotected Feishu line shows: only a non-empty one without thorns.
std::optional<QString> visiblePreview(const std::optional<FeishuConversationItem>& item);

QString kindName(ProtectedChat::Kind kind);
QString sourceName(ChatSource source);
// "企业微信 · 群聊".
QString nativeDetail(const ProtectedChat& chat);
// "罩全员 · 改为只罩指定成员" without members, else "只罩 " and the members joined by "、".
QString memberButtonLabel(const ProtectedChat& chat);
// The switch's accessible name: what pressing it does.
QString switchLabel(const QString& title, bool isProtected);
// The badge: the title's first character.
QString badgeText(const QString& title);

// The line the status shows under the search field; none when there is nothing to say.
std::optional<QString> feedStatus(bool feishuShielded, bool feedEmpty, bool signedInReady);

} // namespace protected_chats
} // namespace wexora
