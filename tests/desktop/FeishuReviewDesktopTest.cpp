// The Feishu review before send end to end: Chromium on the Feishu desktop fixture page stands in for the Electron
// client, read over AT-SPI; its Return is held by the X11 grab while the captured draft is reviewed.

#include "ClientProcess.h"
#include "IbusPinyinInput.h"
#include "chatapps/AXHelpers.h"
#include "chatapps/FeishuDesktopPutBack.h"
#include "chatapps/FeishuDesktopQuickReply.h"
#include "chatapps/FeishuDesktopSelection.h"
#include "doubles/SimulatedWorkspace.h"
#include "platform/AXNames.h"
#include "platform/AtSpiAccessibility.h"
#include "platform/DBusInputMethodWatcher.h"
#include "platform/gui/ClipboardPasteboard.h"
#include "platform/gui/X11Connection.h"
#include "platform/gui/X11KeyPoster.h"
#include "platform/gui/X11ReturnHold.h"
#include "platform/gui/X11WindowList.h"
#include "sendguard/FeishuSendCheck.h"
#include "sendguard/NativeSendGuard.h"
#include "support/RunTask.h"
#include "support/TempDir.h"

#include <QtCore/QProcess>

#include <gtest/gtest.h>

using namespace wexora;
using namespace wexora::testing;
namespace feishuDesktop = wexora::FeishuDesktopQuickReply;

namespace {

const QString kFeishuDesktopThorny = QStringLiteral("你是不是傻？这点事都做不好，赶紧改！");

bool feishuReviewKey(const QString& key)
{
    return QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), key}) == 0;
}

class FeishuReviewDesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const QString missing = chromiumDesktopMissing(); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
        m_browser =
            startChromiumPage(QStringLiteral("feishu-desktop.html"), m_profile.path(), {}, m_browserEnvironment);
        m_running = {m_browser->pid(), QString::fromLatin1(feishuDesktop::kBundleIdentifier)};
        // Which application is in front is scripted, as this desktop has no such facility.
        m_workspace->addApplication(m_running);
        m_workspace->setFrontmost(m_running.pid);
        m_x = X11Connection::open();
        ASSERT_NE(m_x, nullptr);
        m_context = {AtSpiAccessibility::create(), m_workspace, std::make_shared<X11KeyPoster>(m_x, m_hold),
                     std::make_shared<ClipboardPasteboard>(), std::make_shared<X11WindowList>(m_x)};
        // The accessibility bus may take a while to come up on a loaded machine.
        ASSERT_TRUE(waitUntil([&] { return m_context.accessibility->isProcessTrusted(); }, std::chrono::seconds(60)));
        std::optional<std::optional<AXElement>> app;
        ASSERT_TRUE(waitUntil(
            [&] {
                app = runTask(feishuDesktop::accessibleApp(m_context, m_running, {}), std::chrono::seconds(10));
                return app && *app && feishuDesktop::webArea(**app) &&
                       !axStringAttribute(*feishuDesktop::webArea(**app), ax::attr::selectedText)
                            .value_or(QString())
                            .isEmpty();
            },
            kChromiumReady));
        m_app = **app;
        m_app.setMessagingTimeout(2.0);
        std::optional<feishuDesktop::Selection> selection;
        ASSERT_TRUE(waitUntil([&] { return (selection = feishuDesktop::readSelection(m_app)).has_value(); },
                              std::chrono::seconds(20)));
        ASSERT_TRUE(selection->composer.has_value());
        m_composer = *selection->composer;
        // The thorny draft goes into the composer, which then has the keyboard.
        const auto put =
            runTask(feishuDesktop::quickReplyPutBack(m_context, kFeishuDesktopThorny, m_running, *selection, m_app, {}),
                    std::chrono::seconds(20));
        ASSERT_TRUE(put.has_value());
        ASSERT_EQ(*put, std::nullopt);

        m_guard = std::make_unique<NativeSendGuard>(NativeSendGuardSession{.coolCheck = [] { return true; }},
                                                    NativeSendGuardLayers{.accessibility = m_context.accessibility,
                                                                          .workspace = m_workspace,
                                                                          .windows = m_context.windows,
                                                                          .tap = m_hold,
                                                                          .keys = m_context.keys,
                                                                          .pasteboard = m_context.pasteboard,
                                                                          .inputMethods = m_inputMethods});
        m_guard->setAllowsFeishu(true);
        m_guard->start();
        ASSERT_TRUE(m_guard->hasTap());
        ASSERT_TRUE(waitUntil([&] { return m_hold->grabbedWindows() > 0; }, std::chrono::seconds(10)));
    }

    void TearDown() override
    {
        m_guard.reset();
        m_browser.reset();
    }

    // The composer's raw text: a Return that reached Chromium's editor leaves a line break in it.
    QString rawComposer() { return axStringAttribute(m_composer, ax::attr::value).value_or(QString()); }

    TempDir m_profile;
    QStringList m_browserEnvironment;                   // set before SetUp
    std::shared_ptr<InputMethodWatcher> m_inputMethods; // set before SetUp
    std::unique_ptr<ClientProcess> m_browser;
    RunningApplication m_running;
    std::shared_ptr<SimulatedWorkspace> m_workspace = std::make_shared<SimulatedWorkspace>();
    std::shared_ptr<X11Connection> m_x;
    std::shared_ptr<X11ReturnHold> m_hold = std::make_shared<X11ReturnHold>();
    FeishuDesktopContext m_context;
    AXElement m_app;
    AXElement m_composer;
    std::unique_ptr<NativeSendGuard> m_guard;
};

TEST_F(FeishuReviewDesktopTest, AThornyDraftIsReviewedAndTheConfirmedOriginalPasses)
{
    using Kind = NativeCoolCheckModel::State::Kind;
    const QString before = rawComposer();
    ASSERT_EQ(feishuDesktop::strippedComposerText(before), kFeishuDesktopThorny);

    ASSERT_TRUE(feishuReviewKey(QStringLiteral("Return")));
    ASSERT_TRUE(waitUntil([&] { return m_guard->feishu().model().state().kind == Kind::feishuReview; },
                          std::chrono::seconds(10)));
    EXPECT_EQ(m_guard->feishu().model().state().original, kFeishuDesktopThorny);
    ASSERT_TRUE(m_guard->feishu().review().has_value());
    (void)waitUntil([] { return false; }, std::chrono::milliseconds(500));
    EXPECT_EQ(rawComposer(), before) << "the swallowed Return never reached the editor";

    m_guard->feishu().model().onSendOriginal();
    ASSERT_EQ(m_guard->feishu().model().state().kind, Kind::feishuApproved);
    ASSERT_TRUE(feishuReviewKey(QStringLiteral("Return")));
    EXPECT_TRUE(waitUntil([&] { return rawComposer() != before; }, std::chrono::seconds(10)))
        << "the confirmed original's Return reaches the editor";
    // On a busy machine the held Return may go on at the hold's time-out, before the decision that ends the
    // review is made.
    EXPECT_TRUE(waitUntil([&] { return !m_guard->feishu().review().has_value(); }, std::chrono::seconds(10)));
    EXPECT_TRUE(
        waitUntil([&] { return m_guard->feishu().model().state().kind == Kind::hidden; }, std::chrono::seconds(5)));
}

// Chromium typing through a real ibus with its pinyin engine (GTK's ibus input module).
class FeishuReviewInputMethodDesktopTest : public FeishuReviewDesktopTest {
protected:
    void SetUp() override
    {
        m_ibus.start(QStringLiteral("GTK_IM_MODULE"));
        if (IsSkipped() || HasFatalFailure())
            return;
        m_inputMethods = m_ibus.watcher();
        m_browserEnvironment = m_ibus.clientEnvironment();
        FeishuReviewDesktopTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_ibus.ready();
    }

    IbusPinyinInput m_ibus;
};

TEST_F(FeishuReviewInputMethodDesktopTest, ReturnCommittingPinyinIsNotReviewedAndTheNextReturnIs)
{
    using Kind = NativeCoolCheckModel::State::Kind;
    const QString before = rawComposer();
    ASSERT_EQ(feishuDesktop::strippedComposerText(before), kFeishuDesktopThorny);
    ASSERT_TRUE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("nihao")}) == 0);
    ASSERT_TRUE(waitUntil([&] { return m_ibus.watcher()->isComposing(); }, std::chrono::seconds(15)))
        << "the engine showed no preedit";

    // Return commits the raw pinyin after the thorny draft: no review, nothing swallowed, no line break.
    ASSERT_TRUE(feishuReviewKey(QStringLiteral("Return")));
    ASSERT_TRUE(waitUntil(
        [&] {
            return !m_ibus.watcher()->isComposing() &&
                   feishuDesktop::strippedComposerText(rawComposer()) == kFeishuDesktopThorny + QStringLiteral("nihao");
        },
        std::chrono::seconds(15)))
        << rawComposer().toStdString();
    (void)waitUntil([] { return false; }, std::chrono::milliseconds(500));
    EXPECT_EQ(m_guard->feishu().model().state().kind, Kind::hidden);
    EXPECT_FALSE(m_guard->feishu().review().has_value());

    // The composition is over: this Return is a send, and the thorny draft is reviewed.
    const QString committed = rawComposer();
    ASSERT_TRUE(feishuReviewKey(QStringLiteral("Return")));
    ASSERT_TRUE(waitUntil([&] { return m_guard->feishu().model().state().kind == Kind::feishuReview; },
                          std::chrono::seconds(10)));
    (void)waitUntil([] { return false; }, std::chrono::milliseconds(500));
    EXPECT_EQ(rawComposer(), committed) << "the held Return never reached the editor";
}

} // namespace
