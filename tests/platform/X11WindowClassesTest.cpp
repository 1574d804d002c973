#include "platform/gui/X11Workspace.h"

#include <gtest/gtest.h>

using namespace wexora;

namespace {

constexpr auto kWeCom = "com.tencent.WeWorkMac";
constexpr auto kDingTalk = "com.alibaba.DingTalkMac";
constexpr auto kFeishu = "com.electron.lark";

TEST(X11WindowClassesTest, KnownClientsAreToldByEitherPartOfTheirWindowClass)
{
    struct Case {
        const char* instance;
        const char* className;
        const char* bundleIdentifier;
    };
    const Case cases[] = {
        {"wxwork", "WXWork", kWeCom},
        {"wxwork.exe", "Wine", kWeCom}, // WeCom under Wine: the instance names it
        {"", "企业微信", kWeCom},
        {"dingtalk", "DingTalk", kDingTalk},
        {"com.alibabainc.dingtalk", "", kDingTalk},
        {"钉钉", "钉钉", kDingTalk},
        {"bytedance-feishu", "Bytedance-feishu", kFeishu},
        {"feishu", "Feishu", kFeishu},
        {"chromium", "Chromium", ""},
        {"wexora_fixture_chat_client", "Wexora_fixture_chat_client", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(X11Workspace::bundleIdentifierOf(QString::fromUtf8(c.instance), QString::fromUtf8(c.className)),
                  QString::fromUtf8(c.bundleIdentifier))
            << c.instance << " " << c.className;
    }
}

TEST(X11WindowClassesTest, ExtraClassesStandInForAClientAndComeFirst)
{
    const QHash<QString, QString> extra{
        {"Wexora_Fixture_Chat_Client", kWeCom}, {"chromium", kDingTalk}, {"dingtalk", "test.Other"}};
    EXPECT_EQ(X11Workspace::bundleIdentifierOf("wexora_fixture_chat_client", "Wexora_fixture_chat_client", extra),
              kWeCom);
    EXPECT_EQ(X11Workspace::bundleIdentifierOf("chromium (/tmp/profile)", "Chromium", extra), kDingTalk);
    EXPECT_EQ(X11Workspace::bundleIdentifierOf("dingtalk", "DingTalk", extra), "test.Other");
    // The class part decides before the instance.
    EXPECT_EQ(X11Workspace::bundleIdentifierOf("wxwork", "DingTalk"), kDingTalk);

    const QStringList weCom = X11Workspace::windowClassesOf(kWeCom, extra);
    EXPECT_EQ(weCom.first(), "Wexora_Fixture_Chat_Client");
    EXPECT_TRUE(weCom.contains("wxwork"));
    EXPECT_FALSE(weCom.contains("dingtalk"));
    EXPECT_TRUE(X11Workspace::windowClassesOf("app.unknown").isEmpty());
}

} // namespace
