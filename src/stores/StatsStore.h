#pragma once

#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QVariant>

#include <functional>
#include <future>
#include <optional>

namespace wexora {

class Clock;
class EventLogger;
class Preferences;

// What the shield did for the user, per calendar day: thorns by chat and hour, rants sent, peeks.
// Saved under "shield.stats.v1" after every change. Messages are told apart by their fingerprint, and
// that only in memory.
class StatsStore : public QObject {
    Q_OBJECT

public:
    struct Day {
        QString day; // "yyyy-MM-dd"
        QMap<QString, qint64> thornsByChat;
        QMap<int, qint64> thornsByHour; // hour of the day, 0 to 23
        qint64 rantsSent = 0;
        qint64 burned = 0; // carried along unchanged; no operation here changes it
        qint64 peeks = 0;

        bool operator==(const Day&) const = default;

        qint64 totalThorns() const;

        // Hours as decimal-string keys, counts as JSON integers.
        QJsonObject toJson() const;
        // Strict: all six keys with their types, counts integral.
        static std::optional<Day> fromJson(const QJsonValue& value);
    };

    static QString preferenceKey() { return QStringLiteral("shield.stats.v1"); }

    // Finds the stored days but does not decode them yet: they are decoded by `decodeInBackground` on a thread of
    // their own, or else at the first use of the store, and taken over at that first use (which waits for them),
    // so a long history does not hold up the start. A damaged day costs only itself: the others load, the damage
    // is logged (counts only) when they are taken over, and the stored bytes are kept once under the key plus
    // ".unreadable" before they are replaced. `preferences`, `clock` and `log` (optional) must outlive the store.
    StatsStore(Preferences& preferences, const Clock& clock, EventLogger* log = nullptr, QObject* parent = nullptr);
    // Waits for a decode under way; one not started is dropped (nothing was changed, so nothing is lost).
    ~StatsStore() override;

    // Starts decoding the stored days on a thread of their own at a lower priority, unless that has begun or
    // they are taken over already. The application calls it once its main window is on screen: on two cores
    // the decode of years of days would otherwise compete with the start, which does not need them.
    void decodeInBackground();

    const QMap<QString, Day>& days() const;

    // The stored day under today's key, or a new empty day with that key (not stored).
    Day today() const;
    // Counts the thorns of one message once per run; a count below 1 counts nothing and marks nothing.
    void recordThorn(const QString& chat, qint64 count, const QString& messageId);
    void recordRantSent();
    void recordPeek();
    // Every stored day, oldest first.
    QList<Day> sortedDays() const;
    // Deletes the statistics (and any kept unreadable copy); the key then holds the empty JSON object.
    void reset();
    // Writes every day under the key.
    void save();

    // Today's key, "yyyy-MM-dd" in the machine's time zone, Gregorian whatever the user's calendar.
    QString todayKey() const;

signals:
    void daysChanged();

private:
    struct Decoded {
        QMap<QString, Day> days;
        bool readable = false;
        int skipped = 0;
        QVariant stored; // what was decoded, kept when it is damaged
    };
    static Decoded decode(const QVariant& stored);
    // Takes over the days decoded in the background (waiting for them) and logs damage; once.
    void ensureDecoded() const;
    void store(const Day& day);

    Preferences& m_preferences;
    const Clock& m_clock;
    EventLogger* m_log;
    mutable QMap<QString, Day> m_days;
    QSet<QString> m_counted;
    // The stored value when it did not load whole; kept aside before the first save replaces it.
    mutable std::optional<QVariant> m_unreadable;
    // The decode not started yet, and the one under way.
    mutable std::function<Decoded()> m_pendingDecode;
    mutable std::future<Decoded> m_decoding;
};

} // namespace wexora
