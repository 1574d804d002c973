#include "chatapps/FeishuWebAddressRules.h"

#include <gtest/gtest.h>

using namespace wexora;

namespace {

std::optional<QUrl> address(const char* text)
{
    if (!text)
        return std::nullopt;
    return QUrl(QString::fromUtf8(text));
}

struct PageCase {
    const char* url;
    bool hasMessageList;
    bool hasFeed;
    FeishuAuthState expected;
};

class AuthStateForPage : public ::testing::TestWithParam<PageCase> {};

TEST_P(AuthStateForPage, ClassifiesThePage)
{
    const auto& c = GetParam();
    EXPECT_EQ(authStateForPage(address(c.url), c.hasMessageList, c.hasFeed), c.expected) << (c.url ? c.url : "none");
}

INSTANTIATE_TEST_SUITE_P(
    Table, AuthStateForPage,
    ::testing::Values(PageCase{nullptr, true, true, FeishuAuthState::unknown},
                      PageCase{"https://accounts.feishu.cn/accounts/page/login", false, false,
                               FeishuAuthState::needsLogin},
                      // a sign-in host is recognised from the address alone, whatever the hints say
                      PageCase{"https://accounts.feishu.cn/", true, true, FeishuAuthState::needsLogin},
                      PageCase{"https://eu.passport.larksuite.com/login", false, false, FeishuAuthState::needsLogin},
                      PageCase{"https://www.feishu.cn/Accounts/page", false, false, FeishuAuthState::needsLogin},
                      PageCase{"https://www.feishu.cn/accounts", false, false, FeishuAuthState::unknown},
                      PageCase{"https://www.feishu.cn/next/messenger/", true, false, FeishuAuthState::conversationOpen},
                      PageCase{"https://www.feishu.cn/messenger/", false, true, FeishuAuthState::messengerReady},
                      PageCase{"https://www.feishu.cn/messenger/", false, false, FeishuAuthState::unknown},
                      PageCase{"https://app.larksuite.com/messenger/", true, true, FeishuAuthState::conversationOpen},
                      // only a page of the service may report itself signed in
                      PageCase{"https://evil.example.com/messenger/", true, true, FeishuAuthState::unknown},
                      PageCase{"https://notfeishu.cn/messenger/", false, true, FeishuAuthState::unknown},
                      PageCase{"about:blank", true, true, FeishuAuthState::unknown}));

TEST(FeishuHost, MatchesTheDomainsAndTheirSubdomainsOnly)
{
    EXPECT_TRUE(isFeishuHost(QStringLiteral("feishu.cn")));
    EXPECT_TRUE(isFeishuHost(QStringLiteral("www.feishu.cn")));
    EXPECT_TRUE(isFeishuHost(QStringLiteral("WWW.LarkSuite.com")));
    EXPECT_FALSE(isFeishuHost(QStringLiteral("notfeishu.cn")));
    EXPECT_FALSE(isFeishuHost(QStringLiteral("feishu.cn.evil.com")));
    EXPECT_FALSE(isFeishuHost(QString()));
    EXPECT_EQ(feishuServiceDomains().size(), 2);
    EXPECT_EQ(feishuSignInHosts().size(), 6);
}

struct GraceCase {
    FeishuAuthState state;
    const char* url;
    std::optional<double> grace;
};

class LeftMessengerGrace : public ::testing::TestWithParam<GraceCase> {};

TEST_P(LeftMessengerGrace, WaitsOnlyOnConnectingPagesOfTheService)
{
    const auto& c = GetParam();
    EXPECT_EQ(leftMessengerGrace(c.state, address(c.url)), c.grace);
    EXPECT_EQ(isConnectingPage(c.state, address(c.url)), c.grace.has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Table, LeftMessengerGrace,
    ::testing::Values(GraceCase{FeishuAuthState::unknown, "https://www.feishu.cn/", 4.0},
                      GraceCase{FeishuAuthState::unknown, "https://www.feishu.cn/next/messenger/chat/1", 30.0},
                      GraceCase{FeishuAuthState::unknown, "https://www.feishu.cn/messenger", 30.0},
                      GraceCase{FeishuAuthState::unknown, "https://accounts.feishu.cn/", std::nullopt},
                      GraceCase{FeishuAuthState::unknown, "https://www.feishu.cn/accounts/x", std::nullopt},
                      GraceCase{FeishuAuthState::unknown, "https://example.com/messenger", std::nullopt},
                      GraceCase{FeishuAuthState::unknown, nullptr, std::nullopt},
                      GraceCase{FeishuAuthState::needsLogin, "https://www.feishu.cn/", std::nullopt},
                      GraceCase{FeishuAuthState::messengerReady, "https://www.feishu.cn/", std::nullopt},
                      GraceCase{FeishuAuthState::conversationOpen, "https://www.feishu.cn/", std::nullopt}));

TEST(MessengerUrl, NeedsTheServiceAndAMessengerPath)
{
    EXPECT_TRUE(isMessengerURL(QUrl(QStringLiteral("https://www.feishu.cn/messenger/"))));
    EXPECT_TRUE(isMessengerURL(QUrl(QStringLiteral("https://www.larksuite.com/Next/Messenger/x"))));
    EXPECT_FALSE(isMessengerURL(QUrl(QStringLiteral("https://www.feishu.cn/docs/messenger"))));
    EXPECT_FALSE(isMessengerURL(QUrl(QStringLiteral("https://example.com/messenger/"))));
}

} // namespace
