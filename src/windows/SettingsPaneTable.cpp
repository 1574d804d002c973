#include "windows/SettingsPaneTable.h"

#include "design/SkinCopy.h"
#include "windows/SettingsAppearancePane.h"
#include "windows/SettingsNativePane.h"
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
