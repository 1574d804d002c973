#include "windows/MemberFilter.h"

#include "base/TextUnits.h"
#include "stores/ShieldStore.h"

#include <algorithm>

namespace wexora::member_filter {

bool add(QStringList& members, const QString& input)
{
    const QString name = text::trimmedWhitespace(input);
    if (name.isEmpty())
        return false;
    if (std::ranges::any_of(members, [&](const QString& member) { return text::canonicallyEqual(member, name); }))
        return false;
    members.append(name);
    return true;
}

void remove(QStringList& members, const QString& name)
{
    members.removeIf([&](const QString& member) { return text::canonicallyEqual(member, name); });
}

bool save(ShieldStore& store, const QString& chatId, const QStringList& members)
{
    for (const ProtectedChat& stored : store.chats()) {
        if (text::canonicallyEqual(stored.id(), chatId)) {
            ProtectedChat next = stored;
            next.members = members;
            store.updateChat(next);
            return true;
        }
    }
    return false;
}

} // namespace wexora::member_filter
