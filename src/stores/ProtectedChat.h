#pragma once

#include "base/ChatSource.h"
#include "base/EnumNames.h"
#include "engine/SoftenLevel.h"

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QStringView>

#include <optional>

namespace wexora {

// A chat the user protects: found by the chat client it lives in and its title, since the clients give no
// stable identifier that can be read.
struct ProtectedChat {
    enum class Kind { direct, group };

    QString title; // as the client shows it, trimmed when the chat was added
    Kind kind = Kind::direct;
    // Nicknames whose messages a group's shield covers; empty means every member.
    QStringList members;
    // The user confirmed the client's notifications for this chat no longer show message text.
    bool notificationsSecured = false;
    QDateTime addedAt;
    ChatSource source = ChatSource::feishu;
    // The chat's own level; none means the settings' default level applies.
    std::optional<SoftenLevel> level;
    bool pauseWhilePresenting = false;

    // The title for Feishu, "<source>:<title>" otherwise; the title as stored.
    QString id() const;

    // Whether the shield of this chat covers a message from `sender`: always for a direct chat, a group
    // without a member filter, or a sender that is absent or blank; otherwise when a member equals the
    // trimmed sender (members are compared as stored).
    bool shieldsSender(const std::optional<QString>& sender) const;

    // Whether a title given by a caller names this chat: the given title trimmed of white space and line
    // breaks, the stored one as it is, compared by canonical equivalence (case counts); same source.
    bool matches(QStringView givenTitle, ChatSource givenSource) const;
    static bool titleMatches(QStringView givenTitle, QStringView storedTitle);

    // All 8 fields: titles and members by canonical equivalence, addedAt by instant.
    bool operator==(const ProtectedChat& other) const;

    // "level" only when present; every other key always. addedAt as ISO 8601 UTC, whole seconds, "Z".
    QJsonObject toJson() const;
    // None unless the value is an object with a string "title"; every other key falls back on its own to
    // its default (addedAt to `now`).
    static std::optional<ProtectedChat> fromJson(const QJsonValue& value, const QDateTime& now);

    // The stored list: one compact JSON array.
    static QByteArray encodeList(const QList<ProtectedChat>& chats);

    struct DecodedList {
        QList<ProtectedChat> chats; // every entry that decoded, in stored order
        int skippedEntries = 0;     // entries that did not decode
        // False when something stored was lost: the value is not a JSON array or an entry was skipped.
        bool whole = true;
    };
    // Entry by entry: one damaged entry costs only itself, never the rest of the list.
    static DecodedList decodeList(const QByteArray& stored, const QDateTime& now);
};

constexpr std::u16string_view caseName(ProtectedChat::Kind value)
{
    switch (value) {
    case ProtectedChat::Kind::direct:
        return u"direct";
    case ProtectedChat::Kind::group:
        return u"group";
    }
    return {};
}

// Consistent with operator==.
size_t qHash(const ProtectedChat& chat, size_t seed = 0) noexcept;

} // namespace wexora
