#include <gtest/gtest.h>

#include "platform/AppInfo.h"

#include <QRegularExpression>

namespace wexora {
namespace {

TEST(BundledAppInfo, CarriesTheProductsOwnIdentifier)
{
    const auto identifier = BundledAppInfo::shared().bundleIdentifier();
    ASSERT_TRUE(identifier.has_value());
    EXPECT_NE(*identifier, QStringLiteral("ai.torvix.Quendlewarrow"));
    EXPECT_EQ(BundledAppInfo::shared().value(AppInfo::kBundleIdentifier).typeId(), QMetaType::QString);
}

TEST(BundledAppInfo, ShortVersionIsADottedNumber)
{
    const QVariant version = BundledAppInfo::shared().value(AppInfo::kShortVersion);
    ASSERT_EQ(version.typeId(), QMetaType::QString);
    static const QRegularExpression dotted(QStringLiteral("^[0-9]+(\\.[0-9]+)*$"));
    EXPECT_TRUE(dotted.match(version.toString()).hasMatch()) << version.toString().toStdString();
}

TEST(BundledAppInfo, CarriesTheConfiguredValuesAsStrings)
{
    const AppInfo& info = BundledAppInfo::shared();
    const std::pair<QString, QString> expected[] = {
        {AppInfo::kBundleIdentifier, QStringLiteral(WEXORA_CONFIGURED_BUNDLE_ID)},
        {AppInfo::kShortVersion, QStringLiteral(WEXORA_CONFIGURED_VERSION)},
        {AppInfo::kApiBaseUrl, QStringLiteral(WEXORA_CONFIGURED_API_BASE_URL)},
        {AppInfo::kAuthingIssuer, QStringLiteral(WEXORA_CONFIGURED_AUTHING_ISSUER)},
        {AppInfo::kAuthingAppId, QStringLiteral(WEXORA_CONFIGURED_AUTHING_APP_ID)},
        {AppInfo::kUpdateFeedUrl, QStringLiteral(WEXORA_CONFIGURED_UPDATE_FEED_URL)},
    };
    for (const auto& [key, value] : expected) {
        EXPECT_EQ(info.value(key).typeId(), QMetaType::QString) << key.toStdString();
        EXPECT_EQ(info.value(key).toString(), value) << key.toStdString();
    }
}

TEST(BundledAppInfo, AbsentKeyGivesInvalidValue)
{
    EXPECT_FALSE(BundledAppInfo::shared().value(QStringLiteral("NoSuchKey")).isValid());
}

struct IdentifierCase {
    const char* name;
    QVariantMap values;
    std::optional<QString> expected;
};

class StaticAppInfoIdentifier : public ::testing::TestWithParam<IdentifierCase> {};

TEST_P(StaticAppInfoIdentifier, IsPresentOnlyAsNonEmptyString)
{
    const IdentifierCase& c = GetParam();
    EXPECT_EQ(StaticAppInfo(c.values).bundleIdentifier(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Values, StaticAppInfoIdentifier,
    ::testing::Values(IdentifierCase{"absent", {}, std::nullopt},
                      IdentifierCase{"number", {{AppInfo::kBundleIdentifier, 42}}, std::nullopt},
                      IdentifierCase{"double", {{AppInfo::kBundleIdentifier, 1.5}}, std::nullopt},
                      IdentifierCase{
                          "bytes", {{AppInfo::kBundleIdentifier, QByteArray("app.wexora.Wexora")}}, std::nullopt},
                      IdentifierCase{"empty", {{AppInfo::kBundleIdentifier, QString()}}, std::nullopt},
                      IdentifierCase{"valid",
                                     {{AppInfo::kBundleIdentifier, QStringLiteral("app.wexora.Wexora")}},
                                     QStringLiteral("app.wexora.Wexora")}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

} // namespace
} // namespace wexora
