#include "platform/DesktopEntry.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace wexora;

namespace {

TEST(DesktopEntryTest, ExecLinesSplitAsTheEntryQuotesThemWithoutAShell)
{
    struct Case {
        const char* exec;
        std::optional<QStringList> arguments;
    };
    const Case cases[] = {
        {"wxwork %U", QStringList{"wxwork"}},
        {"/opt/dingtalk/launcher.sh  --profile=work %f", QStringList{"/opt/dingtalk/launcher.sh", "--profile=work"}},
        // Quoted arguments keep their spaces; \" \` \$ \\ are the only escapes inside quotes.
        {R"("/opt/My App/bin" "a b" "say \"hi\"" "\$HOME" "back\\slash" "\n")",
         QStringList{"/opt/My App/bin", "a b", R"(say "hi")", "$HOME", R"(back\slash)", R"(\n)"}},
        {R"(app "" end)", QStringList{"app", "", "end"}},
        // Shell syntax is text like any other: nothing runs it.
        {"app a;rm -rf x $(id) `id` |cat &", QStringList{"app", "a;rm", "-rf", "x", "$(id)", "`id`", "|cat", "&"}},
        {"app --icon=%i --name=%c %k 100%%", QStringList{"app", "--icon=", "--name=", "100%"}},
        {"app %F %u %d %D %n %N %v %m", QStringList{"app"}},
        // Malformed lines launch nothing.
        {R"(app "open)", std::nullopt},
        {"app %z", std::nullopt},
        {"app 50%", std::nullopt},
        {"", std::nullopt},
        {"%U", std::nullopt},
        {R"("" arg)", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(desktopentry::execArguments(QString::fromUtf8(c.exec)), c.arguments) << c.exec;
    }
}

TEST(DesktopEntryTest, ReadingUndoesStringEscapesOfTheEntryGroupOnly)
{
    TempDir dir;
    ASSERT_TRUE(dir.write("apps/wxwork.desktop", R"([Desktop Entry]
# a comment
Type = Application
Name[zh_CN]=企业微信
Exec=/opt/wxwork/bin "a\\\\b" x\sy
StartupWMClass=wxwork

[Desktop Action new]
Exec=/bin/other
Type=Link
)"));
    const auto entry = desktopentry::read(dir.filePath("apps/wxwork.desktop"));
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->type, "Application");
    EXPECT_EQ(entry->exec, R"(/opt/wxwork/bin "a\\b" x y)");
    EXPECT_EQ(entry->startupWmClass, "wxwork");
    EXPECT_FALSE(entry->hidden);
    // String escapes first, then the quoting rules: "a\\\\b" in the file is one backslash in the argument.
    EXPECT_EQ(desktopentry::execArguments(entry->exec), (QStringList{"/opt/wxwork/bin", R"(a\b)", "x", "y"}));

    ASSERT_TRUE(dir.write("apps/none.desktop", "Type=Application\nExec=/bin/true\n"));
    EXPECT_EQ(desktopentry::read(dir.filePath("apps/none.desktop")), std::nullopt);
    EXPECT_EQ(desktopentry::read(dir.filePath("apps/missing.desktop")), std::nullopt);
}

TEST(DesktopEntryTest, FindingAnEntryByWindowClassOrFileName)
{
    TempDir dir;
    const auto entry = [](const char* keys) { return QByteArray("[Desktop Entry]\nType=Application\n") + keys; };
    ASSERT_TRUE(dir.write("user/applications/com.alibabainc.dingtalk.desktop", entry("Exec=/opt/dingtalk\n")));
    ASSERT_TRUE(
        dir.write("user/applications/tencent/work.desktop", entry("Exec=/opt/wxwork\nStartupWMClass=WXWork\n")));
    ASSERT_TRUE(dir.write("user/applications/feishu.desktop", entry("Exec=/opt/feishu\nHidden=true\n")));
    ASSERT_TRUE(dir.write("user/applications/lark.desktop", "[Desktop Entry]\nType=Link\nURL=https://x\n"));
    ASSERT_TRUE(dir.write("system/applications/feishu.desktop", entry("Exec=/usr/bin/feishu\n")));
    ASSERT_TRUE(dir.write("system/applications/wxwork.desktop", entry("Exec=/usr/bin/wxwork\n")));
    const QStringList folders{dir.filePath("user/applications"), dir.filePath("system/applications")};

    // StartupWMClass in a subfolder, any case; the user's folder comes first.
    EXPECT_EQ(desktopentry::find({"wxwork"}, folders), dir.filePath("user/applications/tencent/work.desktop"));
    EXPECT_EQ(desktopentry::find({"COM.AlibabaInc.DingTalk"}, folders),
              dir.filePath("user/applications/com.alibabainc.dingtalk.desktop"));
    // A hidden (deleted) entry and a link are not launchable: the next folder's entry is found.
    EXPECT_EQ(desktopentry::find({"feishu"}, folders), dir.filePath("system/applications/feishu.desktop"));
    EXPECT_EQ(desktopentry::find({"lark"}, folders), std::nullopt);
    EXPECT_EQ(desktopentry::find({"nothing"}, folders), std::nullopt);
    EXPECT_EQ(desktopentry::find({}, folders), std::nullopt);
}

} // namespace
