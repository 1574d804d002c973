#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace wexora {

class ShieldStore;

namespace member_filter {

inline const QString kTitleSuffix = QStringLiteral(" · 只罩指定成员");
inline const QString kExplanation =
    QStringLiteral("不填 = 罩全员。填了之后，只有这些人的消息会被柔化，其他人的消息原样显示。");
inline const QString kPlaceholder = QStringLiteral("成员昵称（和聊天客户端显示的一致）");
inline const QString kChatGone = QStringLiteral("这个会话已经移出防护，成员没有保存。");

// Adds the input trimmed of spaces and tabs at the end, unless it is blank or a canonical equal is listed.
// Whether it was added.
bool add(QStringList& members, const QString& input);
// Removes every entry equal to the name.
void remove(QStringList& members, const QString& name);

// Writes the members into the stored chat with that id, leaving every other field as stored now (another
// window may have changed them while the sheet was open). False, and nothing written, when no stored chat has
// the id any more.
bool save(ShieldStore& store, const QString& chatId, const QStringList& members);

} // namespace member_filter
} // namespace wexora
