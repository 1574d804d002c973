#include "ClientProcess.h"
#include "chatapps/AXHelpers.h"
#include "chatapps/FeishuDesktopPutBack.h"
#include "chatapps/FeishuDesktopQuickReply.h"
#include "chatapps/FeishuDesktopSelection.h"
#include "doubles/SimulatedWorkspace.h"
#include "platform/AXNames.h"
#include "platform/AtSpiAccessibility.h"
#include "platform/gui/ClipboardPasteboard.h"
#include "platform/gui/X11Connection.h"
#include "platform/gui/X11KeyPoster.h"
#include "platform/gui/X11WindowList.h"
#include "support/RunTask.h"
#include "support/TempDir.h"

#include <QtCore/QUrl>

#include <gtest/gtest.h>

using namespace wexora;
using namespace wexora::testing;
namespace feishu = wexora::FeishuDesktopQuickReply;

namespace {

// Chromium as the Electron client stands in for Feishu's: its tree is on the bus only when it starts
// with ACCESSIBILITY_ENABLED=1. The Feishu readers run on it unchanged, through the real layers; only
// the workspace (which application is in front) is scripted, as this desktop has no such facility.
class ChromiumTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const QString missing = chromiumDesktopMissing(); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
        m_browser = startChromiumPage(QStringLiteral("feishu-desktop.html"), m_profile.path());
        m_running = {m_browser->pid(), QString::fromLatin1(feishu::kBundleIdentifier)};
        auto workspace = std::make_shared<SimulatedWorkspace>();
        workspace->addApplication(m_running);
        workspace->setFrontmost(m_running.pid);
        const std::shared_ptr<X11Connection> connection = X11Connection::open();
        m_context = {AtSpiAccessibility::create(), workspace, std::make_shared<X11KeyPoster>(connection),
                     std::make_shared<ClipboardPasteboard>(), std::make_shared<X11WindowList>(connection)};
        // The accessibility bus may take a while to come up on a loaded machine.
        ASSERT_TRUE(waitUntil([&] { return m_context.accessibility->isProcessTrusted(); }, std::chrono::seconds(60)));
        // The page's tree shows once Chromium has loaded it, and its selection once the page's script
        // has run: then the client's web area is found from the focused element, as the readers find it.
        std::optional<std::optional<AXElement>> app;
        ASSERT_TRUE(waitUntil(
            [&] {
                app = runTask(feishu::accessibleApp(m_context, m_running, {}), std::chrono::seconds(10));
                return app && *app && feishu::webArea(**app) &&
                       !axStringAttribute(*feishu::webArea(**app), ax::attr::selectedText)
                            .value_or(QString())
                            .isEmpty();
            },
            kChromiumReady));
        m_app = **app;
        // The readers give the client a quarter of a second per answer; a loaded test machine running
        // several browsers gets more, so a slow answer is not taken for a hung client.
        m_app.setMessagingTimeout(2.0);
    }

    // The readers give up on a search that outlasts its deadline; on a loaded machine, ask again.
    std::optional<feishu::Selection> readSelection() const
    {
        std::optional<feishu::Selection> selection;
        (void)waitUntil([&] { return (selection = feishu::readSelection(m_app)).has_value(); },
                        std::chrono::seconds(20));
        return selection;
    }

    TempDir m_profile;
    std::unique_ptr<ClientProcess> m_browser;
    RunningApplication m_running;
    FeishuDesktopContext m_context;
    AXElement m_app;
};

// Chromium answers the question for the focused element through its Collection interface, one call per
// window, where a client without it has its tree searched element by element.
TEST_F(ChromiumTest, FindsTheFocusedElementWithACollectionQuery)
{
    auto& ax = static_cast<AtSpiAccessibility&>(*m_context.accessibility);
    ax.clearCache();
    const qint64 before = ax.callCount();
    const AXResult focused = ax.attributeValue(m_app, ax::attr::focusedUIElement);
    const qint64 calls = ax.callCount() - before;
    ASSERT_TRUE(focused.has_value());
    const auto* element = std::get_if<AXElement>(&*focused);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(axBoolAttribute(*element, ax::attr::focused), true);
    EXPECT_LT(calls, 50) << calls << " calls";
}

TEST_F(ChromiumTest, ReadsTheSelectedMessageWithItsConversationAndRows)
{
    const auto selection = readSelection();
    ASSERT_TRUE(selection.has_value());
    EXPECT_EQ(selection->title, QStringLiteral("产品讨论组"));
    EXPECT_EQ(selection->text, QStringLiteral("明天的会议改到下午三点"));
    EXPECT_EQ(feishu::standardWindow(m_app), selection->window);
    EXPECT_TRUE(feishu::classList(selection->pane).contains(QStringLiteral("chatContainer")));
    ASSERT_TRUE(selection->message.has_value());
    ASSERT_TRUE(selection->composer.has_value());
    EXPECT_TRUE(feishu::isChatEditor(*selection->composer));
    EXPECT_TRUE(selection->revalidate(m_app).has_value());

    const auto content = feishu::nearestWithClass(*selection->composer, QStringLiteral("chatSidebar_content"));
    ASSERT_TRUE(content.has_value());
    const QList<AXElement> rows = feishu::visibleMessageRows(*content);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows.first(), *selection->message);
    struct Expected {
        const char* id;
        const char16_t* text;
        MessageDirection direction;
        std::optional<QString> sender;
    };
    // A row's text is every text of its message: the sender's name shows inside the message here.
    const Expected expected[] = {
        {"msg-1", u"李四 明天的会议改到下午三点", MessageDirection::incoming, QStringLiteral("李四")},
        {"msg-2", u"收到", MessageDirection::outgoing, std::nullopt},
        {"msg-3", u"王五 你这个方案到底有没有想清楚？", MessageDirection::incoming, QStringLiteral("王五")},
    };
    for (qsizetype i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(expected[i].id);
        const auto line = feishu::readMessageRow(rows[i]);
        ASSERT_TRUE(line.has_value());
        EXPECT_EQ(line->id, QString::fromLatin1(expected[i].id));
        EXPECT_EQ(line->text, QString::fromUtf16(expected[i].text));
        EXPECT_EQ(line->direction, expected[i].direction);
        EXPECT_EQ(line->sender, expected[i].sender);
    }
}

TEST_F(ChromiumTest, PutsTextsIntoTheComposerBySelectAllAndPasteAndReadsThemBack)
{
    const auto selection = readSelection();
    ASSERT_TRUE(selection.has_value());
    ASSERT_TRUE(selection->composer.has_value());
    const AXElement composer = *selection->composer;
    EXPECT_EQ(feishu::normalizedComposerText(composer), QString());
    // A put-back confirms its text by reading the composer back a few times in a few hundred milliseconds; on a
    // loaded machine the page's tree may show it only later. Then the text must still arrive, and nothing else
    // may have gone wrong.
    const auto putAndRead = [&](const std::optional<QString>& failure, const QString& expected) {
        if (failure && *failure != QStringLiteral("没能核实飞书输入框里的草稿"))
            return false;
        return waitUntil([&] { return feishu::normalizedComposerText(composer) == expected; },
                         std::chrono::seconds(20));
    };

    // Into the empty composer: pasted at the caret.
    const auto first =
        runTask(feishu::quickReplyPutBack(m_context, QStringLiteral("下午三点可以"), m_running, *selection, m_app, {}),
                std::chrono::seconds(20));
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(putAndRead(*first, QStringLiteral("下午三点可以"))) << first->value_or(QString()).toStdString();
    EXPECT_EQ(feishu::focusedChatComposer(m_app), composer);

    // In place of that draft: select all, checked through the composer's selection, then paste.
    m_context.pasteboard->setString(QStringLiteral("用户自己复制的"));
    const auto second = runTask(
        feishu::putBack(m_context, QStringLiteral("改到四点吧"), m_app, QStringLiteral("下午三点可以"), *selection, {}),
        std::chrono::seconds(20));
    ASSERT_TRUE(second.has_value());
    EXPECT_TRUE(putAndRead(*second, QStringLiteral("改到四点吧"))) << second->value_or(QString()).toStdString();
    // The user's clipboard is back.
    EXPECT_TRUE(waitUntil([&] { return m_context.pasteboard->string() == QStringLiteral("用户自己复制的"); }));

    // The counter capture finds the same conversation around the focused composer.
    const auto capture = feishu::captureCounter(m_context, m_app, m_running);
    ASSERT_TRUE(capture.has_value());
    EXPECT_EQ(capture->title, QStringLiteral("产品讨论组"));
    EXPECT_EQ(capture->draft, QStringLiteral("改到四点吧"));
    ASSERT_TRUE(capture->context.has_value());
    EXPECT_EQ(capture->context->incoming, QStringLiteral("王五 你这个方案到底有没有想清楚？"));
    EXPECT_EQ(capture->names,
              (QStringList{QStringLiteral("产品讨论组"), QStringLiteral("李四"), QStringLiteral("王五")}));
}

} // namespace
