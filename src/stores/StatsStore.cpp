#include "stores/StatsStore.h"

#include "platform/Clock.h"
#include "platform/Preferences.h"
#include "platform/ThreadPriority.h"
#include "stores/EventLogger.h"
#include "stores/JsonIntegers.h"
#include "stores/PosixDateFormatter.h"

#include <QtCore/QJsonDocument>

#include <algorithm>
#include <limits>
#include <utility>

namespace wexora {

namespace {

std::optional<qint64> readCount(const QJsonValue& value)
{
    return jsonInteger(value);
}

// Counts never wrap around.
qint64 addSaturating(qint64 a, qint64 b)
{
    qint64 sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return sum;
}

// An hour key as the store writes it: a decimal integer, an optional sign and ASCII digits only, nothing
// around them.
std::optional<int> readHourKey(const QString& key)
{
    const QStringView digits =
        key.startsWith(u'+') || key.startsWith(u'-') ? QStringView(key).mid(1) : QStringView(key);
    if (digits.isEmpty() || digits.size() > 9)
        return std::nullopt;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    const int value = digits.toInt();
    return key.startsWith(u'-') ? -value : value;
}

} // namespace

qint64 StatsStore::Day::totalThorns() const
{
    qint64 total = 0;
    for (const qint64 count : thornsByChat)
        total = addSaturating(total, count);
    return total;
}

QJsonObject StatsStore::Day::toJson() const
{
    QJsonObject byChat;
    for (auto it = thornsByChat.cbegin(); it != thornsByChat.cend(); ++it)
        byChat.insert(it.key(), it.value());
    QJsonObject byHour;
    for (auto it = thornsByHour.cbegin(); it != thornsByHour.cend(); ++it)
        byHour.insert(QString::number(it.key()), it.value());
    QJsonObject object;
    object.insert(QStringLiteral("day"), day);
    object.insert(QStringLiteral("thornsByChat"), byChat);
    object.insert(QStringLiteral("thornsByHour"), byHour);
    object.insert(QStringLiteral("rantsSent"), rantsSent);
    object.insert(QStringLiteral("burned"), burned);
    object.insert(QStringLiteral("peeks"), peeks);
    return object;
}

std::optional<StatsStore::Day> StatsStore::Day::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    Day result;

    const QJsonValue dayValue = object.value(QStringLiteral("day"));
    if (!dayValue.isString())
        return std::nullopt;
    result.day = dayValue.toString();

    const QJsonValue byChatValue = object.value(QStringLiteral("thornsByChat"));
    if (!byChatValue.isObject())
        return std::nullopt;
    const QJsonObject byChat = byChatValue.toObject();
    for (auto it = byChat.begin(); it != byChat.end(); ++it) {
        const auto count = readCount(it.value());
        if (!count)
            return std::nullopt;
        result.thornsByChat.insert(it.key(), *count);
    }

    const QJsonValue byHourValue = object.value(QStringLiteral("thornsByHour"));
    if (!byHourValue.isObject())
        return std::nullopt;
    const QJsonObject byHour = byHourValue.toObject();
    for (auto it = byHour.begin(); it != byHour.end(); ++it) {
        const auto hour = readHourKey(it.key());
        const auto count = readCount(it.value());
        if (!hour || !count)
            return std::nullopt;
        result.thornsByHour.insert(*hour, *count);
    }

    const auto rants = readCount(object.value(QStringLiteral("rantsSent")));
    const auto burned = readCount(object.value(QStringLiteral("burned")));
    const auto peeks = readCount(object.value(QStringLiteral("peeks")));
    if (!rants || !burned || !peeks)
        return std::nullopt;
    result.rantsSent = *rants;
    result.burned = *burned;
    result.peeks = *peeks;
    return result;
}

StatsStore::Decoded StatsStore::decode(const QVariant& stored)
{
    Decoded result;
    result.stored = stored;
    result.readable = stored.typeId() == QMetaType::QByteArray;
    QJsonObject object;
    if (result.readable) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(stored.toByteArray(), &error);
        result.readable = error.error == QJsonParseError::NoError && document.isObject();
        object = document.object();
    }
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (auto day = Day::fromJson(it.value()))
            result.days.insert(it.key(), std::move(*day));
        else
            ++result.skipped;
    }
    return result;
}

StatsStore::StatsStore(Preferences& preferences, const Clock& clock, EventLogger* log, QObject* parent)
    : QObject(parent), m_preferences(preferences), m_clock(clock), m_log(log)
{
    // A value the preferences have not decoded yet is read where the days are decoded (the preferences outlive
    // this store, and the future's destructor waits for a thread under way).
    if (m_preferences.isUndecoded(preferenceKey())) {
        m_pendingDecode = [&preferences = m_preferences] {
            const QVariant stored = preferences.value(preferenceKey());
            // Absent: found damaged as it was decoded, and kept aside by the preferences.
            return stored.isValid() ? decode(stored) : Decoded{.readable = true};
        };
        return;
    }
    const QVariant stored = m_preferences.value(preferenceKey());
    if (!stored.isValid())
        return;
    m_pendingDecode = [stored] { return decode(stored); };
}

StatsStore::~StatsStore() = default;

void StatsStore::decodeInBackground()
{
    if (!m_pendingDecode)
        return;
    m_decoding = std::async(std::launch::async, [job = std::exchange(m_pendingDecode, {})] {
        lowerCurrentThreadPriority();
        return job();
    });
}

void StatsStore::ensureDecoded() const
{
    Decoded decoded;
    if (m_pendingDecode)
        decoded = std::exchange(m_pendingDecode, {})(); // not started in the background: decoded here
    else if (m_decoding.valid())
        decoded = m_decoding.get();
    else
        return;
    m_days = std::move(decoded.days);
    if (decoded.readable && decoded.skipped == 0)
        return;
    m_unreadable = decoded.stored;
    if (m_log) {
        // Counts only, never the stored content.
        m_log->log(QStringLiteral("app"), QStringLiteral("storedValueDamaged"),
                   {.level = LogLevel::warn,
                    .fields = {{QStringLiteral("key"), preferenceKey()},
                               {QStringLiteral("readable"),
                                decoded.readable ? QStringLiteral("true") : QStringLiteral("false")},
                               {QStringLiteral("skipped"), QString::number(decoded.skipped)}}});
    }
}

const QMap<QString, StatsStore::Day>& StatsStore::days() const
{
    ensureDecoded();
    return m_days;
}

QString StatsStore::todayKey() const
{
    return posixDateFormatter(QStringLiteral("yyyy-MM-dd")).string(m_clock.now());
}

StatsStore::Day StatsStore::today() const
{
    ensureDecoded();
    const QString key = todayKey();
    const auto found = m_days.constFind(key);
    if (found != m_days.cend())
        return *found;
    Day day;
    day.day = key;
    return day;
}

void StatsStore::recordThorn(const QString& chat, qint64 count, const QString& messageId)
{
    if (count < 1)
        return;
    if (m_counted.contains(messageId))
        return;
    m_counted.insert(messageId);
    Day day = today();
    const int hour = m_clock.now().toLocalTime().time().hour();
    day.thornsByChat[chat] = addSaturating(day.thornsByChat.value(chat), count);
    day.thornsByHour[hour] = addSaturating(day.thornsByHour.value(hour), count);
    store(day);
}

void StatsStore::recordRantSent()
{
    Day day = today();
    day.rantsSent = addSaturating(day.rantsSent, 1);
    store(day);
}

void StatsStore::recordPeek()
{
    Day day = today();
    day.peeks = addSaturating(day.peeks, 1);
    store(day);
}

void StatsStore::store(const Day& day)
{
    ensureDecoded();
    m_days.insert(day.day, day);
    emit daysChanged();
    save();
}

QList<StatsStore::Day> StatsStore::sortedDays() const
{
    ensureDecoded();
    QList<Day> sorted = m_days.values();
    std::stable_sort(sorted.begin(), sorted.end(), [](const Day& a, const Day& b) { return a.day < b.day; });
    return sorted;
}

void StatsStore::reset()
{
    ensureDecoded();
    m_preferences.removeValue(preferenceKey());
    m_preferences.removeValue(preferenceKey() + QStringLiteral(".unreadable"));
    m_unreadable.reset();
    m_counted.clear();
    m_days.clear();
    emit daysChanged();
    save();
}

void StatsStore::save()
{
    ensureDecoded();
    if (m_unreadable) {
        // Keep what could not be read before it is replaced; an earlier copy is never overwritten.
        const QString aside = preferenceKey() + QStringLiteral(".unreadable");
        if (!m_preferences.contains(aside) && !m_preferences.setValue(aside, *m_unreadable))
            return; // the damaged value stays in place until it could be kept
        m_unreadable.reset();
    }
    QJsonObject object;
    for (auto it = m_days.cbegin(); it != m_days.cend(); ++it)
        object.insert(it.key(), it.value().toJson());
    m_preferences.setValue(preferenceKey(), QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace wexora
