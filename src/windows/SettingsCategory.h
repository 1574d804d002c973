#pragma once

#include "design/Symbol.h"

#include <QtCore/QString>

#include <array>
#include <optional>

namespace wexora {

// The settings window's categories, in the order of its sidebar. The title doubles as the stored raw value.
enum class SettingsCategory { defense, reply, notifications, appearance, general };

inline constexpr std::array<SettingsCategory, 5> kSettingsCategories{
    SettingsCategory::defense, SettingsCategory::reply, SettingsCategory::notifications, SettingsCategory::appearance,
    SettingsCategory::general};

QString settingsCategoryTitle(SettingsCategory category);
Symbol settingsCategorySymbol(SettingsCategory category);
// Exactly the five titles; anything else is none.
std::optional<SettingsCategory> settingsCategoryFromRaw(const QString& raw);

} // namespace wexora
