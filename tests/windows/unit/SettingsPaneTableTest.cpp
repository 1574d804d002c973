#include "windows/SettingsPaneTable.h"

#include <gtest/gtest.h>

namespace wexora {
namespace {

QString s8(const char* text)
{
    return QString::fromUtf8(text);
}

} // namespace
} // namespace wexora

namespace wexora {
namespace {

// The blocks every category shows, top to bottom, and whether each draws the section's header line.
TEST(SettingsPaneTableTest, EachCategoryShowsItsBlocksInOrderWithTheHeaderRule)
{
    struct Expected {
        SettingsCategory category;
        const char* title;
        bool header;
    };
    const Expected expected[] = {
        {SettingsCategory::appearance, "外观", false},       {SettingsCategory::appearance, "外观 · Wexora形象", true},
        {SettingsCategory::defense, "护罩强度", true},       {SettingsCategory::reply, "回复与回击", false},
        {SettingsCategory::defense, "企业微信与钉钉", true},
    };
    QList<const SettingsPaneBlock*> own;
    for (const SettingsPaneBlock& block : settingsPaneBlocks()) {
        for (const Expected& e : expected) {
            if (block.title == s8(e.title))
                own.append(&block);
        }
    }
    ASSERT_EQ(own.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const SettingsPaneBlock& block = *own.at(qsizetype(i));
        EXPECT_EQ(block.title, s8(expected[i].title));
        EXPECT_EQ(block.category, expected[i].category) << expected[i].title;
        EXPECT_FALSE(block.ownHeader) << expected[i].title;
        EXPECT_TRUE(block.build) << expected[i].title;
        EXPECT_EQ(settingsSectionShowsHeader(block.title, block.category), expected[i].header) << expected[i].title;
    }
}

TEST(SettingsPaneTableTest, ACategoryKeepsTheTableOrder)
{
    const QList<SettingsPaneBlock> defense = settingsPaneBlocks(SettingsCategory::defense);
    ASSERT_GE(defense.size(), 2);
    EXPECT_EQ(defense.first().title, s8("护罩强度"));
    for (const SettingsPaneBlock& block : defense)
        EXPECT_EQ(block.category, SettingsCategory::defense);
    const QList<SettingsPaneBlock> appearance = settingsPaneBlocks(SettingsCategory::appearance);
    ASSERT_EQ(appearance.size(), 2);
    EXPECT_EQ(appearance.at(0).title, s8("外观"));
    EXPECT_EQ(appearance.at(1).title, s8("外观 · Wexora形象"));
}

TEST(SettingsPaneTableTest, TheHeaderRuleComparesWithTheCategoryTitleExactly)
{
    EXPECT_FALSE(settingsSectionShowsHeader(s8("通知"), SettingsCategory::notifications));
    EXPECT_TRUE(settingsSectionShowsHeader(s8("通知 "), SettingsCategory::notifications));
    EXPECT_TRUE(settingsSectionShowsHeader(s8("通知"), SettingsCategory::general));
    EXPECT_TRUE(settingsSectionShowsHeader(s8("通用"), SettingsCategory::general));
}

} // namespace
} // namespace wexora
