#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

namespace wexora {

class Preferences;

// The preferences domain of the application's earlier identity, only ever read.
inline const QString kLegacyDomain = QStringLiteral("ai.torvix.Quendlewarrow");
// Present in the current domain once the legacy preferences were carried over; only its presence counts.
inline const QString kLegacyMigrationMarker = QStringLiteral("wexora.migratedLegacyDefaults");

// Carries the legacy domain's keys into the current domain (named by the bundle identifier) once.
// Nothing happens without an identifier or when the identifier is the legacy domain itself.
void migrateLegacyDefaults(Preferences& preferences, const std::optional<QString>& bundleIdentifier);

// The current domain with every legacy key it lacks added and the marker set; none when the marker is
// already there (nothing to write). An absent legacy domain counts as empty.
std::optional<QVariantMap> mergeLegacyDefaults(const QVariantMap& current, const std::optional<QVariantMap>& legacy);

} // namespace wexora
