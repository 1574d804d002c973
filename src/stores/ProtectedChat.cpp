#include "stores/ProtectedChat.h"

#include "base/IsoDates.h"
#include "base/TextUnits.h"

#include <QtCore/QHash>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>

namespace wexora {

namespace {

bool sameStrings(const QStringList& a, const QStringList& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!text::canonicallyEqual(a[i], b[i]))
            return false;
    }
    return true;
}

} // namespace

QString ProtectedChat::id() const
{
    if (source == ChatSource::feishu)
        return title;
    return toString(source) + QLatin1Char(':') + title;
}

bool ProtectedChat::shieldsSender(const std::optional<QString>& sender) const
{
    if (kind != Kind::group)
        return true;
    if (members.isEmpty() || !sender)
        return true;
    const QString trimmed = text::trimmedWhitespaceAndNewlines(*sender);
    if (trimmed.isEmpty())
        return true;
    for (const QString& member : members) {
        if (text::canonicallyEqual(member, trimmed))
            return true;
    }
    return false;
}

bool ProtectedChat::titleMatches(QStringView givenTitle, QStringView storedTitle)
{
    return text::canonicallyEqual(text::trimmedWhitespaceAndNewlines(givenTitle), storedTitle);
}

bool ProtectedChat::matches(QStringView givenTitle, ChatSource givenSource) const
{
    return source == givenSource && titleMatches(givenTitle, title);
}

bool ProtectedChat::operator==(const ProtectedChat& other) const
{
    return kind == other.kind && notificationsSecured == other.notificationsSecured && source == other.source &&
           level == other.level && pauseWhilePresenting == other.pauseWhilePresenting && addedAt == other.addedAt &&
           text::canonicallyEqual(title, other.title) && sameStrings(members, other.members);
}

size_t qHash(const ProtectedChat& chat, size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, text::nfc(chat.title));
    seed = combine(seed, static_cast<int>(chat.kind));
    for (const QString& member : chat.members)
        seed = combine(seed, text::nfc(member));
    seed = combine(seed, chat.notificationsSecured);
    seed = combine(seed, chat.addedAt.isValid() ? chat.addedAt.toMSecsSinceEpoch() : qint64(-1));
    seed = combine(seed, static_cast<int>(chat.source));
    seed = combine(seed, chat.level ? static_cast<int>(*chat.level) : -1);
    seed = combine(seed, chat.pauseWhilePresenting);
    return seed;
}

QJsonObject ProtectedChat::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("title"), title);
    object.insert(QStringLiteral("kind"), toString(kind));
    object.insert(QStringLiteral("members"), QJsonArray::fromStringList(members));
    object.insert(QStringLiteral("notificationsSecured"), notificationsSecured);
    object.insert(QStringLiteral("addedAt"), internetDateTimeText(addedAt));
    object.insert(QStringLiteral("source"), toString(source));
    if (level)
        object.insert(QStringLiteral("level"), toString(*level));
    object.insert(QStringLiteral("pauseWhilePresenting"), pauseWhilePresenting);
    return object;
}

std::optional<ProtectedChat> ProtectedChat::fromJson(const QJsonValue& value, const QDateTime& now)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue titleValue = object.value(QStringLiteral("title"));
    if (!titleValue.isString())
        return std::nullopt;

    ProtectedChat chat;
    chat.title = titleValue.toString();
    chat.addedAt = now;

    const QJsonValue kindValue = object.value(QStringLiteral("kind"));
    if (kindValue.isString()) {
        if (const auto kind = fromString<ProtectedChat::Kind>(kindValue.toString()))
            chat.kind = *kind;
    }
    const QJsonValue membersValue = object.value(QStringLiteral("members"));
    if (membersValue.isArray()) {
        QStringList members;
        bool allStrings = true;
        for (const QJsonValue& member : membersValue.toArray()) {
            if (!member.isString()) {
                allStrings = false;
                break;
            }
            members.append(member.toString());
        }
        if (allStrings)
            chat.members = members;
    }
    const QJsonValue securedValue = object.value(QStringLiteral("notificationsSecured"));
    if (securedValue.isBool())
        chat.notificationsSecured = securedValue.toBool();
    const QJsonValue addedValue = object.value(QStringLiteral("addedAt"));
    if (addedValue.isString()) {
        if (const auto added = internetDateTimeFromText(addedValue.toString()))
            chat.addedAt = *added;
    }
    const QJsonValue sourceValue = object.value(QStringLiteral("source"));
    if (sourceValue.isString()) {
        if (const auto source = fromString<ChatSource>(sourceValue.toString()))
            chat.source = *source;
    }
    const QJsonValue levelValue = object.value(QStringLiteral("level"));
    if (levelValue.isString())
        chat.level = fromString<SoftenLevel>(levelValue.toString());
    const QJsonValue pauseValue = object.value(QStringLiteral("pauseWhilePresenting"));
    if (pauseValue.isBool())
        chat.pauseWhilePresenting = pauseValue.toBool();
    return chat;
}

QByteArray ProtectedChat::encodeList(const QList<ProtectedChat>& chats)
{
    QJsonArray array;
    for (const ProtectedChat& chat : chats)
        array.append(chat.toJson());
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

ProtectedChat::DecodedList ProtectedChat::decodeList(const QByteArray& stored, const QDateTime& now)
{
    DecodedList result;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(stored, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        result.whole = false;
        return result;
    }
    for (const QJsonValue& entry : document.array()) {
        if (auto chat = fromJson(entry, now))
            result.chats.append(std::move(*chat));
        else
            ++result.skippedEntries;
    }
    result.whole = result.skippedEntries == 0;
    return result;
}

} // namespace wexora
