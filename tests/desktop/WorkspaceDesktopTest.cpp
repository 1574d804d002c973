#include "ClientProcess.h"
#include "account/AccountFixture.h"
#include "chatapps/AXHelpers.h"
#include "design/AgencyEditor.h"
#include "doubles/MemoryPasteboard.h"
#include "moment/MomentPage.h"
#include "moment/MomentSession.h"
#include "overlay/NativeComposerSearch.h"
#include "overlay/NativeShieldCoordinator.h"
#include "platform/AXNames.h"
#include "platform/AtSpiAccessibility.h"
#include "platform/gui/X11Connection.h"
#include "platform/gui/X11HotKeys.h"
#include "platform/gui/X11Workspace.h"
#include "session/unit/ScriptedSession.h"
#include "support/RunTask.h"
#include "workspace/AgencyController.h"
#include "workspace/AgencyHotkey.h"
#include "workspace/AgencyQuickReplyController.h"
#include "workspace/AgencyRootView.h"
#include "workspace/AgencyStore.h"
#include "workspace/NativePutBack.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QPlainTextEdit>

#include <gtest/gtest.h>

using namespace wexora;
using namespace wexora::testing;

namespace {

// The workspace's controller in this process over the real X11 layers, with the fixture chat client
// standing in for WeCom.
class WorkspaceDesktopTest : public AccountFixture {
protected:
    void SetUp() override
    {
        if (!hasDesktop())
            GTEST_SKIP() << "needs the desktop run-in-desktop provides";
        m_x = X11Connection::open();
        ASSERT_NE(m_x, nullptr);
        m_client = startManagedFixtureClient(*m_x, m_clientWindow);
        ASSERT_NE(m_client, nullptr);
        m_workspace = std::make_shared<X11Workspace>(QHash<QString, QString>{
            {QStringLiteral("wexora_fixture_chat_client"), bundleIdentifier(NativeIMApp::wecom)}});
        m_accessibility = AtSpiAccessibility::create();
        m_clientApp = {.pid = m_client->pid(), .bundleIdentifier = bundleIdentifier(NativeIMApp::wecom)};
        ASSERT_TRUE(waitUntil([this] { return m_workspace->runningApplications().contains(m_clientApp); },
                              std::chrono::seconds(20)));
        account = makeService();
        agency = std::make_unique<AgencyController>(
            *store, *account, *native,
            AgencyControllerLayers{
                .desktop = {.accessibility = m_accessibility, .workspace = m_workspace, .pasteboard = pasteboard},
                .clock = &clock});
    }

    // Puts the client in front, as the user would have it before pressing the key.
    void bringClientToFront()
    {
        m_workspace->activate(m_clientApp);
        ASSERT_TRUE(waitUntil([this] { return m_workspace->isActive(m_clientApp); }, std::chrono::seconds(20)));
    }

    std::unique_ptr<X11Connection> m_x;
    quint32 m_clientWindow = 0;
    std::unique_ptr<ClientProcess> m_client;
    std::shared_ptr<X11Workspace> m_workspace;
    std::shared_ptr<Accessibility> m_accessibility;
    RunningApplication m_clientApp;
    ScriptedHarness harness;
    std::unique_ptr<NativeShieldCoordinator> native =
        std::make_unique<NativeShieldCoordinator>(harness.make(), NativeShieldCoordinatorLayers{});
    std::shared_ptr<MemoryPasteboard> pasteboard = std::make_shared<MemoryPasteboard>();
    std::unique_ptr<AccountService> account;
    std::unique_ptr<AgencyController> agency;
};

// The focused widget is the moment page's editor.
bool momentEditorHasFocus(const AgencyRootView& root)
{
    const MomentPage* page = root.findChild<MomentPage*>();
    const auto* focused = qobject_cast<QPlainTextEdit*>(QApplication::focusWidget());
    if (page == nullptr || focused == nullptr || !focused->isVisible() || !page->isAncestorOf(focused))
        return false;
    for (const AgencyEditor* editor : page->findChildren<AgencyEditor*>()) {
        if (editor->editor() == focused)
            return true;
    }
    return false;
}

TEST_F(WorkspaceDesktopTest, TheHotKeyOverAnotherWindowOpensTheMomentPageWithItsEditorFocused)
{
    AgencyRootView root(*agency);
    root.resize(1100, 760);
    agency->setPage(AgencyPage::help);
    // What the application's main window does when asked to show.
    agency->openMomentWindow = [&root] {
        root.show();
        root.raise();
        root.activateWindow();
    };
    X11HotKeys hotKeys;
    AgencyHotkey hotkey(&hotKeys, &log);
    hotkey.registerHotKey([this] { agency->showMomentPage(); });
    ASSERT_TRUE(hotkey.isRegistered());
    bringClientToFront();
    ASSERT_FALSE(root.isVisible());

    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("ctrl+shift+h")}));
    EXPECT_TRUE(
        waitUntil([&root] { return root.isActiveWindow() && momentEditorHasFocus(root); }, std::chrono::seconds(20)));
    EXPECT_EQ(agency->page(), AgencyPage::moment);
    EXPECT_FALSE(m_workspace->isActive(m_clientApp));

    // Typing goes straight into the editor.
    ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("hello")}));
    EXPECT_TRUE(
        waitUntil([this] { return agency->moment().source() == QStringLiteral("hello"); }, std::chrono::seconds(20)));

    // With our own window in front the key acts too, and the caret goes after what is already written.
    agency->setPage(AgencyPage::help);
    ASSERT_TRUE(waitUntil([&root] { return root.isActiveWindow() && !momentEditorHasFocus(root); }));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("ctrl+shift+h")}));
    ASSERT_TRUE(waitUntil([&root] { return momentEditorHasFocus(root); }, std::chrono::seconds(20)));
    EXPECT_EQ(agency->page(), AgencyPage::moment);
    ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral(" world")}));
    EXPECT_TRUE(waitUntil([this] { return agency->moment().source() == QStringLiteral("hello world"); },
                          std::chrono::seconds(20)))
        << agency->moment().source().toStdString();
}

TEST_F(WorkspaceDesktopTest, APutBackFillsTheClientsComposerAndIsRefusedAfterAConversationSwitch)
{
    // The conversation as the chat client shows it when the user picked the message.
    const LiveChatTitle liveTitle = accessibilityChatTitle(m_accessibility);
    std::optional<QString> title;
    ASSERT_TRUE(waitUntil(
        [&] {
            title = liveTitle(NativeIMApp::wecom, m_clientApp);
            return title.has_value();
        },
        std::chrono::seconds(30)));
    ASSERT_EQ(*title, QStringLiteral("李四"));

    auto present = [&] {
        QuickReplyContext context{.sourceLabel = QStringLiteral("企业微信"),
                                  .conversationTitle = *title,
                                  .original = QStringLiteral("明天能交吗？")};
        context.putBack = [accessibility = m_accessibility, workspace = m_workspace, liveTitle,
                           expected = *title](QString text) {
            return putBackIntoNativeChat(accessibility, workspace, liveTitle, NativeIMApp::wecom, expected, text, {});
        };
        agency->quickReply().present(std::move(context));
    };
    auto composerText = [this]() -> std::optional<QString> {
        const AXElement application = m_accessibility->applicationElement(m_clientApp.pid);
        const std::optional<AXElement> composer = composerTextArea(application);
        return composer ? axStringAttribute(*composer, ax::attr::value) : std::nullopt;
    };

    AgencyQuickReplyController& quick = agency->quickReply();
    present();
    quick.setDraft(QStringLiteral("收到，今晚发你。"));
    quick.putBackDraft();
    ASSERT_TRUE(waitUntil([&] { return !quick.puttingBack(); }, std::chrono::seconds(20)));
    EXPECT_FALSE(quick.notice().has_value()) << quick.notice().value_or(QString()).toStdString();
    EXPECT_EQ(agency->toast(), QStringLiteral("已放入输入框。请在原会话检查后自行发送。"));
    EXPECT_TRUE(waitUntil([&] { return composerText() == QStringLiteral("收到，今晚发你。"); }));

    // The client moves to another conversation; the reply meant for 李四 must not land there.
    const qsizetype from = m_client->lineCount();
    m_client->process().write(QStringLiteral("title 王五\n").toUtf8());
    ASSERT_FALSE(m_client->waitForLine(QStringLiteral("done title"), from).isEmpty());
    std::optional<QString> switched;
    ASSERT_TRUE(waitUntil(
        [&] {
            switched = liveTitle(NativeIMApp::wecom, m_clientApp);
            return switched == QStringLiteral("王五");
        },
        std::chrono::seconds(20)))
        << switched.value_or(QStringLiteral("(none)")).toStdString();
    present();
    quick.setDraft(QStringLiteral("这条不该放进去。"));
    quick.putBackDraft();
    ASSERT_TRUE(waitUntil([&] { return !quick.puttingBack(); }, std::chrono::seconds(20)));
    ASSERT_TRUE(quick.notice().has_value());
    EXPECT_TRUE(quick.notice()->startsWith(putback::kConversationChanged)) << quick.notice()->toStdString();
    EXPECT_EQ(composerText(), QStringLiteral("收到，今晚发你。"));
    EXPECT_EQ(pasteboard->string(), QStringLiteral("这条不该放进去。"));
}

} // namespace
