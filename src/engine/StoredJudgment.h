#pragma once

#include "engine/ToneTag.h"

#include <QtCore/QDateTime>
#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace wexora {

// A model judgment of one message as the judgment cache keeps it across launches. Names are
// always restored: a stored judgment never holds placeholders.
struct StoredJudgment {
    bool thorny = false;
    QList<ToneTag> tags;
    QStringList fragments;
    std::optional<QString> light;
    std::optional<QString> mid;
    QStringList points;
    // When the judgment was stored; the cache sets it, whatever the caller put here.
    QDateTime at;

    bool operator==(const StoredJudgment&) const = default;

    // The file form: "light" and "mid" are left out when absent; tags by case name; "at" as
    // ISO 8601 in UTC with whole seconds and "Z".
    QJsonObject toJson() const;
    // Strict: every key but "light" and "mid" must be present with the right type, every tag
    // must be known, and "at" must be an internet date-time; otherwise none.
    static std::optional<StoredJudgment> fromJson(const QJsonObject& object);
};

} // namespace wexora
