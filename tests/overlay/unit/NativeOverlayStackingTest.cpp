#include "overlay/NativeOverlayStacking.h"
#include "overlay/NativeAppearance.h"
#include "overlay/NativeIMApp.h"

#include "doubles/SimulatedWindowList.h"
#include "doubles/SimulatedWorkspace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace wexora {
namespace {

using NativeOverlayStacking::ListedWindow;

constexpr qint64 kOwnPid = 500;

WindowInfo window(qint64 pid, quint32 number, QRectF bounds = {100, 80, 800, 600}, int layer = 0)
{
    return {.ownerPid = pid,
            .bounds = bounds,
            .layer = layer,
            .alpha = 1.0,
            .windowId = number,
            .ownerName = QStringLiteral("企业微信")};
}

TEST(NativeIMApp, CasesMapToTheirIdentifiersSourcesAndNames)
{
    EXPECT_EQ(allCases<NativeIMApp>().size(), 2u);
    EXPECT_EQ(allCases<NativeIMApp>()[0], NativeIMApp::wecom) << "WeCom is always tried first";
    EXPECT_EQ(fromString<NativeIMApp>(u"dingtalk"), NativeIMApp::dingtalk);
    EXPECT_EQ(fromString<NativeIMApp>(u"feishu"), std::nullopt);
    EXPECT_EQ(fromString<NativeIMApp>(u"WeCom"), std::nullopt);
    EXPECT_EQ(bundleIdentifier(NativeIMApp::wecom), QStringLiteral("com.tencent.WeWorkMac"));
    EXPECT_EQ(bundleIdentifier(NativeIMApp::dingtalk), QStringLiteral("com.alibaba.DingTalkMac"));
    EXPECT_EQ(chatSource(NativeIMApp::wecom), ChatSource::wecom);
    EXPECT_EQ(chatSource(NativeIMApp::dingtalk), ChatSource::dingtalk);
    EXPECT_EQ(displayName(NativeIMApp::wecom), QStringLiteral("企业微信"));
    EXPECT_EQ(displayName(NativeIMApp::dingtalk), QStringLiteral("钉钉"));
}

TEST(NativeIMApp, TheRunningApplicationIsTheFirstNotTerminatedOneAskedAfresh)
{
    SimulatedWorkspace workspace;
    EXPECT_EQ(runningApplication(NativeIMApp::wecom, workspace), std::nullopt);
    workspace.addApplication({.pid = 10, .bundleIdentifier = QStringLiteral("com.alibaba.DingTalkMac")});
    workspace.addApplication({.pid = 11, .bundleIdentifier = QStringLiteral("com.tencent.WeWorkMac")});
    workspace.addApplication({.pid = 12, .bundleIdentifier = QStringLiteral("com.tencent.WeWorkMac")});
    workspace.terminate(11);
    ASSERT_TRUE(runningApplication(NativeIMApp::wecom, workspace));
    EXPECT_EQ(runningApplication(NativeIMApp::wecom, workspace)->pid, 12);
    EXPECT_EQ(runningApplication(NativeIMApp::dingtalk, workspace)->pid, 10);
    workspace.terminate(12);
    EXPECT_EQ(runningApplication(NativeIMApp::wecom, workspace), std::nullopt) << "nothing is cached";
}

TEST(NativeAppearance, DarkExactlyWhenTheDesktopSchemeIsDark)
{
    ScriptedAppearance appearance;
    EXPECT_FALSE(systemIsDarkMode(appearance));
    appearance.setColorScheme(ColorScheme::dark);
    EXPECT_TRUE(systemIsDarkMode(appearance)) << "read afresh on every call";
    EXPECT_FALSE(systemIsDarkMode(nullptr)) << "nothing to read counts as light";
    EXPECT_EQ(nativeAppearance(true), NativeAppearance::dark);
    EXPECT_EQ(nativeAppearance(false), NativeAppearance::light);
}

TEST(NativeOverlayStacking, OwnerNamesOfTheChatClients)
{
    const QSet<QString>& names = NativeOverlayStacking::chatOwnerNames();
    EXPECT_EQ(names, (QSet<QString>{QStringLiteral("WeCom"), QStringLiteral("企业微信"), QStringLiteral("DingTalk"),
                                    QStringLiteral("钉钉"), QStringLiteral("WXWork")}));
    EXPECT_EQ(&names, &NativeOverlayStacking::chatOwnerNames()) << "built once";
}

TEST(NativeOverlayStacking, OwnerNamesMatchWindowClassesInAnyCaseAndAsWindowsProgramFiles)
{
    struct Case {
        const char* name;
        bool chatClient;
    };
    const Case cases[] = {
        {"WeCom", true},
        {"wecom", true},
        {"WXWORK", true},
        {"wxwork.exe", true}, // WeCom under Wine
        {"WXWork.EXE", true},
        {"DingTalk", true},
        {"dingtalk.exe", true},
        {"企业微信", true},
        {"钉钉", true},
        {"Wine", false},
        {"", false},
        {".exe", false},
        {"wxwork.exe.bak", false},
        {"wxworkhelper", false},
        {"Chromium", false},
        {"Feishu", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NativeOverlayStacking::isChatOwnerName(QString::fromUtf8(c.name)), c.chatClient) << c.name;
}

TEST(NativeOverlayStacking, ChatClientProcessesAreTheRunningNativeClientsAndAFeishuClientInFront)
{
    SimulatedWorkspace workspace;
    workspace.addApplication({.pid = 10, .bundleIdentifier = bundleIdentifier(NativeIMApp::wecom)});
    workspace.addApplication({.pid = 11, .bundleIdentifier = bundleIdentifier(NativeIMApp::dingtalk)});
    workspace.addApplication({.pid = 12, .bundleIdentifier = QStringLiteral("com.electron.lark")});
    workspace.addApplication({.pid = 13, .bundleIdentifier = QStringLiteral("org.chromium.Chromium")});
    workspace.setFrontmost(13);
    EXPECT_EQ(NativeOverlayStacking::chatClientPids(workspace), (QSet<qint64>{10, 11})) << "Feishu behind";
    workspace.setFrontmost(12);
    EXPECT_EQ(NativeOverlayStacking::chatClientPids(workspace), (QSet<qint64>{10, 11, 12})) << "Feishu in front";
    workspace.setFrontmost(10);
    workspace.terminate(11);
    EXPECT_EQ(NativeOverlayStacking::chatClientPids(workspace), (QSet<qint64>{10})) << "a client that ended";
}

TEST(NativeOverlayStacking, WhatCoversTheChatWindow)
{
    const QRectF frame(100, 80, 800, 600);
    const ListedWindow chat{.pid = 42, .windowNumber = 1, .bounds = frame, .ownerName = QStringLiteral("wxwork.exe")};
    const QSet<qint64> chatPids{42, 50, 60};
    const auto above = [](qint32 pid, QString owner, QRectF bounds = {300, 200, 400, 300}) {
        return ListedWindow{.pid = pid, .windowNumber = 2, .bounds = bounds, .ownerName = std::move(owner)};
    };
    ListedWindow clear = above(50, QStringLiteral("DingTalk"));
    clear.alpha = 0.01;
    ListedWindow floating = above(50, QStringLiteral("DingTalk"));
    floating.layer = 3;
    struct Case {
        const char* what;
        ListedWindow window;
        bool covers;
    };
    const Case cases[] = {
        {"another chat client's window over it", above(50, QStringLiteral("DingTalk")), true},
        {"the Feishu client in front, by its process", above(60, QStringLiteral("Bytedance-feishu")), true},
        {"a chat client's window by its owner name in another case", above(70, QStringLiteral("WXWORK.EXE")), true},
        {"a browser", above(70, QStringLiteral("Chromium")), false},
        {"a dialog of the chat window's own client", above(42, QStringLiteral("wxwork.exe")), false},
        {"an invisible window", clear, false},
        {"a window kept above the others", floating, false},
        {"beside the chat window", above(50, QStringLiteral("DingTalk"), {900, 80, 300, 300}), false},
        {"overlapping one corner", above(50, QStringLiteral("DingTalk"), {880, 660, 300, 300}), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NativeOverlayStacking::coversChatWindow(c.window, chat, frame, chatPids), c.covers) << c.what;
}

TEST(NativeOverlayStacking, ParsingWindowListEntries)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const QSet<quint32> excluded{7, 8};
    struct Case {
        const char* what;
        WindowInfo entry;
        std::optional<ListedWindow> expected;
    };
    WindowInfo anonymous = window(42, 3);
    anonymous.ownerName.clear();
    WindowInfo translucent = window(42, 3);
    translucent.alpha = 0.4;
    WindowInfo noOpacity = window(42, 3);
    noOpacity.alpha = nan;
    WindowInfo flat = window(42, 3, {100, 80, 800, 0});
    const Case cases[] = {
        {"another process's window", window(42, 3),
         ListedWindow{42, 3, 0, {100, 80, 800, 600}, 1.0, false, QStringLiteral("企业微信")}},
        {"an own window not excluded stays, marked ours", window(kOwnPid, 9),
         ListedWindow{kOwnPid, 9, 0, {100, 80, 800, 600}, 1.0, true, QStringLiteral("企业微信")}},
        {"an own excluded panel is dropped", window(kOwnPid, 7), std::nullopt},
        {"another process's window with an excluded number stays", window(42, 8),
         ListedWindow{42, 8, 0, {100, 80, 800, 600}, 1.0, false, QStringLiteral("企业微信")}},
        {"an owner without a name", anonymous, ListedWindow{42, 3, 0, {100, 80, 800, 600}, 1.0, false, {}}},
        {"opacity kept", translucent,
         ListedWindow{42, 3, 0, {100, 80, 800, 600}, 0.4, false, QStringLiteral("企业微信")}},
        {"unreadable opacity counts as opaque", noOpacity,
         ListedWindow{42, 3, 0, {100, 80, 800, 600}, 1.0, false, QStringLiteral("企业微信")}},
        {"a window of no height is kept", flat,
         ListedWindow{42, 3, 0, {100, 80, 800, 0}, 1.0, false, QStringLiteral("企业微信")}},
        {"another layer kept", window(42, 3, {0, 0, 10, 10}, 25),
         ListedWindow{42, 3, 25, {0, 0, 10, 10}, 1.0, false, QStringLiteral("企业微信")}},
        {"an owner id beyond 32 bits is unreadable", window(qint64(1) << 40, 3), std::nullopt},
        {"bounds that are no numbers are unreadable", window(42, 3, {nan, 0, 10, 10}), std::nullopt},
        {"endless bounds are unreadable", window(42, 3, {0, 0, std::numeric_limits<double>::infinity(), 10}),
         std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NativeOverlayStacking::listedWindow(c.entry, kOwnPid, excluded), c.expected) << c.what;
}

TEST(NativeOverlayStacking, ListsKeepOrderDropWhatDoesNotParseAndTellAnUnreadableList)
{
    const QList<WindowInfo> entries{window(kOwnPid, 7), window(42, 1), window(qint64(1) << 40, 2), window(43, 3)};
    const QList<ListedWindow> listed = NativeOverlayStacking::listedWindows(entries, kOwnPid, {7});
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed[0].windowNumber, 1);
    EXPECT_EQ(listed[1].windowNumber, 3);

    SimulatedWindowList windowList;
    windowList.setWindows(entries);
    EXPECT_EQ(NativeOverlayStacking::listedWindows(windowList, kOwnPid, {7}), listed);
    windowList.setUnavailable(true);
    EXPECT_EQ(NativeOverlayStacking::listedWindows(windowList, kOwnPid, {7}), std::nullopt);
}

TEST(NativeOverlayStacking, FindingTheChatWindow)
{
    const QRectF frame(100, 80, 800, 600);
    const auto listed = [](qint32 pid, QRectF bounds, int layer = 0) {
        return ListedWindow{.pid = pid, .windowNumber = 1, .layer = layer, .bounds = bounds};
    };
    struct Case {
        const char* what;
        QList<ListedWindow> windows;
        std::optional<qsizetype> expected;
    };
    const Case cases[] = {
        {"no windows", {}, std::nullopt},
        {"the exact frame", {listed(42, frame)}, 0},
        {"height ignored by the strict pass", {listed(42, {101, 82, 802, 700})}, 0},
        {"a window without height", {listed(42, {100, 80, 800, 0})}, 0},
        {"10 points off in x: loose pass only", {listed(42, {110, 80, 800, 600})}, 0},
        {"the strict match wins over an earlier loose one",
         {listed(42, {110, 80, 800, 600}), listed(42, {100, 80, 800, 640})},
         1},
        {"the first of two loose matches", {listed(42, {110, 80, 800, 600}), listed(42, {90, 80, 800, 600})}, 0},
        {"3 points is not below 3, but below 24", {listed(42, {103, 80, 800, 600})}, 0},
        {"24 points off is too far", {listed(42, {124, 80, 800, 600})}, std::nullopt},
        {"a loose match needs the height too", {listed(42, {110, 80, 800, 700})}, std::nullopt},
        {"another process", {listed(43, frame)}, std::nullopt},
        {"another layer never matches", {listed(42, frame, 3)}, std::nullopt},
        {"after windows of other processes", {listed(43, frame), listed(42, frame, 3), listed(42, frame)}, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NativeOverlayStacking::chatWindowIndex(c.windows, 42, frame), c.expected) << c.what;

    // The strict pass must not take a window 3 points off that the loose pass would place second.
    const QList<ListedWindow> edge{listed(42, {103, 80, 800, 600}), listed(42, {102, 80, 800, 900})};
    EXPECT_EQ(NativeOverlayStacking::chatWindowIndex(edge, 42, frame), 1);
}

} // namespace
} // namespace wexora
