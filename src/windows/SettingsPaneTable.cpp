#include "windows/SettingsPaneTable.h"

#include "design/SkinCopy.h"
#include "windows/LLMSettingsSection.h"
#include "windows/SettingsAppearancePane.h"
#include "windows/SettingsGeneralPane.h"
#include "windows/SettingsNativePane.h"
#include "windows/SettingsNotificationsPane.h"
#include "windows/SettingsPrivacyPane.h"
#include "windows/SettingsReplyPane.h"
#include "windows/SettingsShieldPane.h"

namespace wexora {

const QList<SettingsPaneBlock>& settingsPaneBlocks()
{
    // The shield strength card is titled with the glass texts whatever skin is chosen.
    static const QList<SettingsPaneBlock> blocks{
        {SettingsCategory::appearance, QStringLiteral("外观"), false, buildAppearancePane},
        {SettingsCategory::appearance, QStringLiteral("外观 · Wexora形象"), false, buildPetPane},
        {SettingsCategory::defense, SkinCopy::agency().levelTitle, false, buildShieldStrengthPane},
        {SettingsCategory::reply, QStringLiteral("回复与回击"), false, buildReplyPane},
        {SettingsCategory::defense, QStringLiteral("企业微信与钉钉"), false, buildNativePane},
        {SettingsCategory::notifications, SettingsNotificationsPane::kTitle, false, buildNotificationsPane},
        {SettingsCategory::defense, LLMSettingsSection::kTitle, true, buildModelServiceSection},
        {SettingsCategory::defense, SettingsPrivacyPane::kTitle, false, buildPrivacyPane},
        {SettingsCategory::general, SettingsGeneralPane::kTitle, false, buildGeneralPane},
    };
    return blocks;
}

QList<SettingsPaneBlock> settingsPaneBlocks(SettingsCategory category)
{
    QList<SettingsPaneBlock> shown;
    for (const SettingsPaneBlock& block : settingsPaneBlocks()) {
        if (block.category == category)
            shown.append(block);
    }
    return shown;
}

bool settingsSectionShowsHeader(const QString& title, SettingsCategory category)
{
    return title != settingsCategoryTitle(category);
}

} // namespace wexora
