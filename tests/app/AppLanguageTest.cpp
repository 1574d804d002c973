#include "app/AppLanguage.h"

#include "doubles/MemoryPreferences.h"

#include <QCoreApplication>
#include <QLocale>

#include <gtest/gtest.h>

namespace wexora {
namespace {

TEST(AppLanguage, ChineseBecomesTheLocaleAndQtsOwnTextsSpeakIt)
{
    MemoryPreferences standard(QStringLiteral("app.wexora.Wexora"), QStringLiteral("app.wexora.Wexora"));
    standard.setValue(kAppleLanguagesKey, QStringList{QStringLiteral("en")});
    setPreferredLanguages(standard);
    EXPECT_EQ(standard.value(kAppleLanguagesKey).toStringList(), QStringList{QStringLiteral("zh-Hans")});

    const QStringList loaded = applyPreferredLanguage(standard);
    EXPECT_EQ(QLocale().name(), QStringLiteral("zh_CN"));
    ASSERT_TRUE(loaded.contains(QStringLiteral("qtbase"))) << "Qt's Chinese translations are not installed";
    // The standard buttons of every dialog.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "OK"), QStringLiteral("确定"));
}

} // namespace
} // namespace wexora
