#include "windows/SettingsCategory.h"

namespace wexora {

QString settingsCategoryTitle(SettingsCategory category)
{
    switch (category) {
    case SettingsCategory::defense:
        return QStringLiteral("防御与隐私");
    case SettingsCategory::reply:
        return QStringLiteral("回复与回击");
    case SettingsCategory::notifications:
        return QStringLiteral("通知");
    case SettingsCategory::appearance:
        return QStringLiteral("外观");
    case SettingsCategory::general:
        return QStringLiteral("账号与通用");
    }
    return {};
}

Symbol settingsCategorySymbol(SettingsCategory category)
{
    switch (category) {
    case SettingsCategory::defense:
        return Symbol("shield.lefthalf.filled");
    case SettingsCategory::reply:
        return Symbol("bolt.fill");
    case SettingsCategory::notifications:
        return Symbol("bell");
    case SettingsCategory::appearance:
        return Symbol("circle.lefthalf.filled");
    case SettingsCategory::general:
        break;
    }
    return Symbol("person.crop.circle");
}

std::optional<SettingsCategory> settingsCategoryFromRaw(const QString& raw)
{
    for (const SettingsCategory category : kSettingsCategories) {
        if (settingsCategoryTitle(category) == raw)
            return category;
    }
    return std::nullopt;
}

} // namespace wexora
