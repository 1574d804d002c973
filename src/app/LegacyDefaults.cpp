#include "app/LegacyDefaults.h"

#include "platform/Preferences.h"

namespace wexora {

void migrateLegacyDefaults(Preferences& preferences, const std::optional<QString>& bundleIdentifier)
{
    if (!bundleIdentifier || bundleIdentifier->isEmpty() || *bundleIdentifier == kLegacyDomain)
        return;
    if (preferences.domainName() == *bundleIdentifier) {
        // Key by key, so values the preferences keep undecoded (a long draft list) stay so on the caller's thread.
        if (preferences.contains(kLegacyMigrationMarker))
            return;
        if (const auto legacy = preferences.persistentDomain(kLegacyDomain)) {
            for (auto it = legacy->cbegin(); it != legacy->cend(); ++it) {
                if (!preferences.contains(it.key()))
                    preferences.setValue(it.key(), it.value());
            }
        }
        // Last, so a migration cut short is done again; it only adds what is missing.
        preferences.setValue(kLegacyMigrationMarker, true);
        return;
    }
    const QVariantMap current = preferences.persistentDomain(*bundleIdentifier).value_or(QVariantMap());
    const auto merged = mergeLegacyDefaults(current, preferences.persistentDomain(kLegacyDomain));
    if (merged)
        preferences.setPersistentDomain(*bundleIdentifier, *merged);
}

std::optional<QVariantMap> mergeLegacyDefaults(const QVariantMap& current, const std::optional<QVariantMap>& legacy)
{
    if (current.contains(kLegacyMigrationMarker))
        return std::nullopt;
    QVariantMap merged = current;
    if (legacy) {
        for (auto it = legacy->cbegin(); it != legacy->cend(); ++it) {
            if (!merged.contains(it.key()))
                merged.insert(it.key(), it.value());
        }
    }
    merged.insert(kLegacyMigrationMarker, true);
    return merged;
}

} // namespace wexora
