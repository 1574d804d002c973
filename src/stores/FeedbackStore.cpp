#include "stores/FeedbackStore.h"

#include "base/IsoDates.h"
#include "platform/Preferences.h"
#include "stores/EventLogger.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>

namespace wexora {

namespace {

// Absent or null is none; a string is the text; anything else fails the entry.
bool readOptionalText(const QJsonObject& object, const QString& key, std::optional<QString>& out)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull()) {
        out.reset();
        return true;
    }
    if (!value.isString()) {
        return false;
    }
    out = value.toString();
    return true;
}

} // namespace

QJsonObject FeedbackStore::Entry::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("at"), internetDateTimeText(at));
    object.insert(QStringLiteral("reason"), toString(reason));
    object.insert(QStringLiteral("fingerprint"), fingerprint);
    if (original) {
        object.insert(QStringLiteral("original"), *original);
    }
    if (rewritten) {
        object.insert(QStringLiteral("rewritten"), *rewritten);
    }
    return object;
}

std::optional<FeedbackStore::Entry> FeedbackStore::Entry::fromJson(const QJsonValue& value)
{
    if (!value.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = value.toObject();
    const QJsonValue atValue = object.value(QStringLiteral("at"));
    const QJsonValue reasonValue = object.value(QStringLiteral("reason"));
    const QJsonValue fingerprintValue = object.value(QStringLiteral("fingerprint"));
    if (!atValue.isString() || !reasonValue.isString() || !fingerprintValue.isString()) {
        return std::nullopt;
    }
    const auto at = internetDateTimeFromText(atValue.toString());
    const auto reason = fromString<FeedbackStore::Reason>(reasonValue.toString());
    if (!at || !reason) {
        return std::nullopt;
    }
    Entry entry;
    entry.at = *at;
    entry.reason = *reason;
    entry.fingerprint = fingerprintValue.toString();
    if (!readOptionalText(object, QStringLiteral("original"), entry.original) ||
        !readOptionalText(object, QStringLiteral("rewritten"), entry.rewritten)) {
        return std::nullopt;
    }
    return entry;
}

FeedbackStore::FeedbackStore(Preferences& preferences, EventLogger* log) : m_preferences(preferences)
{
    const QVariant stored = m_preferences.value(preferenceKey());
    if (!stored.isValid()) {
        return;
    }
    bool whole = stored.typeId() == QMetaType::QByteArray;
    QJsonArray array;
    if (whole) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(stored.toByteArray(), &error);
        whole = error.error == QJsonParseError::NoError && document.isArray();
        array = document.array();
    }
    for (const QJsonValue& item : array) {
        if (auto entry = Entry::fromJson(item)) {
            m_entries.append(std::move(*entry));
        } else {
            ++m_skipped;
        }
    }
    if ((!whole || m_skipped > 0) && log != nullptr) {
        // Counts only: feedback entries may hold message text.
        log->log(QStringLiteral("app"), QStringLiteral("storedValueDamaged"),
                 {.level = LogLevel::warn,
                  .fields = {{QStringLiteral("key"), preferenceKey()},
                             {QStringLiteral("readable"), whole ? QStringLiteral("true") : QStringLiteral("false")},
                             {QStringLiteral("skipped"), QString::number(m_skipped)}}});
    }
}

void FeedbackStore::eraseAll()
{
    m_entries.clear();
    m_skipped = 0;
    m_preferences.removeValue(preferenceKey());
    m_preferences.removeValue(preferenceKey() + QStringLiteral(".unreadable"));
}

} // namespace wexora
