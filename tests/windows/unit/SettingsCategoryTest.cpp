#include "windows/SettingsCategory.h"

#include <gtest/gtest.h>

namespace wexora {
namespace {

TEST(SettingsCategoryTest, EveryTitleComesBackAsItsCategoryInSidebarOrder)
{
    const std::array<const char*, 5> titles{"防御与隐私", "回复与回击", "通知", "外观", "账号与通用"};
    for (std::size_t i = 0; i < kSettingsCategories.size(); ++i) {
        EXPECT_EQ(settingsCategoryTitle(kSettingsCategories[i]), QString::fromUtf8(titles[i]));
        EXPECT_EQ(settingsCategoryFromRaw(QString::fromUtf8(titles[i])), kSettingsCategories[i]);
    }
}

TEST(SettingsCategoryTest, AnythingButTheFiveTitlesIsNone)
{
    for (const char* raw : {"", "defense", "通知 ", " 外观", "防御", "账号与通用\n"})
        EXPECT_FALSE(settingsCategoryFromRaw(QString::fromUtf8(raw)).has_value()) << raw;
}

} // namespace
} // namespace wexora
