#pragma once

// Hides the people named in a text behind numbered placeholders before it leaves the machine, and
// puts them back into what comes back. At-mentions become "@P<n>", other member names "〔P<n>〕";
// mentions and names share one numbering within a map.

#include "engine/MaskMap.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QStringView>

#include <optional>

namespace wexora {

// Masks every at-mention of the text and every member name longer than one character that occurs
// in it, longest first, adding new names to `map`. Text that is already a placeholder is never
// masked again, so restoring gives back exactly what was masked.
QString maskNames(QStringView text, const QStringList& memberNames, MaskMap& map);

// Replaces every placeholder of `map` by its name, trying longer placeholders first at each
// position ("@P12" before "@P1"). Restored names are not searched again. Unchanged for an empty map.
QString restoreNames(QStringView text, const MaskMap& map);

// restoreNames over an optional text and over each text of a list; without a map they come back as given.
std::optional<QString> restoredText(const std::optional<QString>& text, const MaskMap* map);
QStringList restoredList(const QStringList& texts, const MaskMap* map);

} // namespace wexora
