#pragma once

#include "base/EnumNames.h"

#include <QtCore/QDateTime>
#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>
#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

namespace wexora {

class EventLogger;
class Preferences;

// What the user thought of rewrites, as read from the preferences. Nothing in the application adds records:
// the store reads them, the data export copies them, and erasing all data removes them.
class FeedbackStore {
public:
    static QString preferenceKey() { return QStringLiteral("shield.feedback.v1"); }

    // What was wrong with a rewrite. Stored by case name.
    enum class Reason { missedInfo, meaningChanged, tooSoft, unnecessary };

    struct Entry {
        QDateTime at;
        Reason reason = Reason::missedInfo;
        QString fingerprint; // the message's fingerprint, never its text
        std::optional<QString> original;
        std::optional<QString> rewritten;

        bool operator==(const Entry&) const = default;

        // "original" and "rewritten" only when present; "at" as ISO 8601 UTC, whole seconds, "Z".
        QJsonObject toJson() const;
        // Strict: "at", "reason" and "fingerprint" required with their types (a known reason, an internet
        // date-time); "original" and "rewritten" absent, null or a string. Other keys are ignored.
        static std::optional<Entry> fromJson(const QJsonValue& value);
    };

    // Reads the records stored under preferenceKey(): a JSON array held as a data value. Entries are decoded
    // one by one, so a damaged entry costs only itself; skipped entries are logged by count (never content).
    // `preferences` and `log` (optional) must outlive the store.
    explicit FeedbackStore(Preferences& preferences, EventLogger* log = nullptr);

    const QList<Entry>& entries() const { return m_entries; }
    // Entries that were stored but did not decode at start.
    int skippedEntries() const { return m_skipped; }

    // Empties the records and removes the key, with any copy kept aside of an unreadable stored value.
    void eraseAll();

private:
    Preferences& m_preferences;
    QList<Entry> m_entries;
    int m_skipped = 0;
};

constexpr std::u16string_view caseName(FeedbackStore::Reason value)
{
    switch (value) {
    case FeedbackStore::Reason::missedInfo:
        return u"missedInfo";
    case FeedbackStore::Reason::meaningChanged:
        return u"meaningChanged";
    case FeedbackStore::Reason::tooSoft:
        return u"tooSoft";
    case FeedbackStore::Reason::unnecessary:
        return u"unnecessary";
    }
    return {};
}

} // namespace wexora
