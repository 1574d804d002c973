#include "backend/BackendConfig.h"
#include "doubles/ManualClock.h"

#include "platform/AppInfo.h"
#include "platform/AppPaths.h"
#include "platform/Clock.h"
#include "platform/SystemLog.h"
#include "stores/EventLogger.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QtCore/QFile>

using namespace Qt::StringLiterals;

namespace wexora {
namespace {

StaticAppInfo info(QVariantMap values)
{
    return StaticAppInfo(std::move(values));
}

TEST(BackendConfig, MissingEmptyOrNonStringBaseUrlGivesNoConfiguration)
{
    EXPECT_FALSE(BackendConfig::fromAppInfo(info({})));
    EXPECT_FALSE(BackendConfig::fromAppInfo(info({{AppInfo::kApiBaseUrl, u""_s}})));
    EXPECT_FALSE(BackendConfig::fromAppInfo(info({{AppInfo::kApiBaseUrl, 42}})));
    EXPECT_FALSE(BackendConfig::fromAppInfo(info({{AppInfo::kApiBaseUrl, u"https://exa mple.com"_s}})));
}

TEST(BackendConfig, BaseUrlAloneWorksWithoutSignIn)
{
    const auto config = BackendConfig::fromAppInfo(info({{AppInfo::kApiBaseUrl, u"https://api.example.com/"_s}}));
    ASSERT_TRUE(config);
    // Used unchanged: no trimming, no slash handling.
    EXPECT_EQ(config->baseURL, QUrl(u"https://api.example.com/"_s));
    EXPECT_FALSE(config->isAuthingConfigured());
}

TEST(BackendConfig, IssuerWithEmptyAppIdIsNotConfiguredForSignIn)
{
    const auto config = BackendConfig::fromAppInfo(info({{AppInfo::kApiBaseUrl, u"https://api.example.com"_s},
                                                         {AppInfo::kAuthingIssuer, u"https://id.example.com/oidc"_s},
                                                         {AppInfo::kAuthingAppId, u""_s}}));
    ASSERT_TRUE(config);
    EXPECT_EQ(config->authingIssuer, QUrl(u"https://id.example.com/oidc"_s));
    EXPECT_FALSE(config->authingAppId);
    EXPECT_FALSE(config->isAuthingConfigured());
}

TEST(BackendConfig, FullConfigurationAndEquality)
{
    QVariantMap values{{AppInfo::kApiBaseUrl, u"https://api.example.com"_s},
                       {AppInfo::kAuthingIssuer, u"https://id.example.com/oidc"_s},
                       {AppInfo::kAuthingAppId, u"app-1"_s}};
    const auto a = BackendConfig::fromAppInfo(info(values));
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->isAuthingConfigured());
    values[AppInfo::kAuthingIssuer] = u"https://other.example.com/oidc"_s;
    const auto b = BackendConfig::fromAppInfo(info(values));
    ASSERT_TRUE(b);
    EXPECT_NE(*a, *b);
    values[AppInfo::kAuthingIssuer] = u"https://id.example.com/oidc"_s;
    EXPECT_EQ(*a, *BackendConfig::fromAppInfo(info(values)));
}

struct SchemeCase {
    const char* url;
    bool accepted;
};

class BackendConfigScheme : public ::testing::TestWithParam<SchemeCase> {};

// Bearer tokens never go over plain http except to this machine.
TEST_P(BackendConfigScheme, OnlyHttpsOrLoopback)
{
    const auto& c = GetParam();
    const auto config = BackendConfig::fromAppInfo(info({{AppInfo::kApiBaseUrl, QString::fromUtf8(c.url)}}));
    EXPECT_EQ(config.has_value(), c.accepted) << c.url;
}

INSTANTIATE_TEST_SUITE_P(
    Table, BackendConfigScheme,
    ::testing::Values(SchemeCase{"https://api.example.com", true}, SchemeCase{"HTTPS://api.example.com", true},
                      SchemeCase{"http://api.example.com", false}, SchemeCase{"http://127.0.0.1:8080/", true},
                      SchemeCase{"http://127.12.0.9/", true}, SchemeCase{"http://[::1]:9000/", true},
                      SchemeCase{"http://localhost:3000", true}, SchemeCase{"http://localhost.example.com", false},
                      SchemeCase{"http://128.0.0.1/", false}, SchemeCase{"ftp://api.example.com", false},
                      SchemeCase{"api.example.com", false}));

TEST(BackendConfig, InsecureIssuerIsDroppedAndLoggedWithoutTheAddress)
{
    TempDir dir;
    FixedAppPaths paths(dir.path());
    CapturingSystemLog systemLog;
    ManualClock clock;
    EventLogger log(paths, systemLog, clock);
    const auto config =
        BackendConfig::fromAppInfo(info({{AppInfo::kApiBaseUrl, u"https://api.example.com"_s},
                                         {AppInfo::kAuthingIssuer, u"http://id.example.com/secret-path"_s},
                                         {AppInfo::kAuthingAppId, u"app-1"_s}}),
                                   &log);
    ASSERT_TRUE(config);
    EXPECT_FALSE(config->authingIssuer);
    EXPECT_FALSE(config->isAuthingConfigured());
    log.flush();
    QFile file(log.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    EXPECT_TRUE(written.contains("backendConfigRejected"));
    EXPECT_FALSE(written.contains("secret-path"));
}

TEST(BackendConfig, PagesAreHttpsWithTheirPaths)
{
    EXPECT_EQ(BackendConfig::termsURL().scheme(), u"https"_s);
    EXPECT_EQ(BackendConfig::termsURL().path(), u"/terms.html"_s);
    EXPECT_EQ(BackendConfig::privacyURL().path(), u"/privacy.html"_s);
}

} // namespace
} // namespace wexora
