// Writing into a Chromium composer (a content-editable element, no EditableText over AT-SPI) end to end: Chromium
// on a DingTalk-shaped page stands in for the Chromium-based clients; the send guard holds its Return over the X11
// grab and the counter panel fills it, both pasting through the clipboard, which they give back.

#include "ClientProcess.h"
#include "chatapps/AXHelpers.h"
#include "chatapps/ComposerWriter.h"
#include "counter/NativeCounterController.h"
#include "engine/CounterStyle.h"
#include "engine/OutgoingReview.h"
#include "engine/ShieldEngine.h"
#include "overlay/NativeIMApp.h"
#include "platform/AXNames.h"
#include "platform/AtSpiAccessibility.h"
#include "platform/gui/ClipboardPasteboard.h"
#include "platform/gui/X11Connection.h"
#include "platform/gui/X11KeyPoster.h"
#include "platform/gui/X11ReturnHold.h"
#include "platform/gui/X11WindowList.h"
#include "platform/gui/X11Workspace.h"
#include "sendguard/NativeSendGuard.h"
#include "session/unit/ScriptedSession.h"
#include "support/LoggedEvents.h"
#include "support/RunTask.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace wexora;
using namespace wexora::testing;

namespace {

using Kind = NativeCoolCheckModel::State::Kind;

const QString kWebThornyDraft = QStringLiteral("你是不是傻？这点事都做不好，赶紧改！");
const QString kUsersClipboard = QStringLiteral("用户自己复制的一段话");

class WebComposerDesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const QString missing = chromiumDesktopMissing(); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
        m_browser = startChromiumPage(QStringLiteral("dingtalk-send.html"), m_profile.path());
        m_x = X11Connection::open();
        ASSERT_NE(m_x, nullptr);
        m_workspace = std::make_shared<X11Workspace>(
            QHash<QString, QString>{{QStringLiteral("chromium"), bundleIdentifier(NativeIMApp::dingtalk)}});
        m_ax = AtSpiAccessibility::create();
        // The accessibility bus may take a while to come up on a loaded machine.
        ASSERT_TRUE(waitUntil([&] { return m_ax->isProcessTrusted(); }, std::chrono::seconds(60)));
        ASSERT_TRUE(waitUntil([&] { return m_x->windowOfProcess(m_browser->pid()).has_value(); }, kChromiumReady));
        const quint32 window = *m_x->windowOfProcess(m_browser->pid());
        m_x->requestActivation(window);
        ASSERT_TRUE(waitUntil([&] { return m_x->hasFocus(window); }, std::chrono::seconds(10)));
        // The page's composer has the focus and the thorny draft.
        const AXElement app = m_ax->applicationElement(m_browser->pid());
        ASSERT_TRUE(waitUntil(
            [&] {
                const auto composer = axFocusedTextArea(app);
                if (composer && composerReads(*composer, kWebThornyDraft))
                    m_composer = *composer;
                return composer.has_value() && !m_composer.isNull();
            },
            kChromiumReady));
        m_composer.setMessagingTimeout(2.0);
        // The user's own clipboard, which every write must leave as it was.
        m_pasteboard->clearContents();
        ASSERT_TRUE(m_pasteboard->setString(kUsersClipboard));
    }

    void TearDown() override
    {
        m_guard.reset();
        m_browser.reset();
    }

    void startGuard()
    {
        m_hold = std::make_shared<X11ReturnHold>(std::chrono::milliseconds(1000), &m_harness.m_logger);
        m_guard = std::make_unique<NativeSendGuard>(
            NativeSendGuardSession{.coolCheck = [] { return true; },
                                   .isProtected = [](const QString&, ChatSource) { return true; }},
            NativeSendGuardLayers{.accessibility = m_ax,
                                  .workspace = m_workspace,
                                  .windows = std::make_shared<X11WindowList>(m_x),
                                  .tap = m_hold,
                                  .keys = keys(),
                                  .pasteboard = m_pasteboard,
                                  .log = &m_harness.m_logger});
        // The whole window is the chat's message area; the composer sits in its lower half.
        m_guard->hooks.currentTitle = [](NativeIMApp) { return std::optional(QStringLiteral("李四")); };
        m_guard->hooks.messageArea = [this](NativeIMApp) -> std::optional<QRectF> {
            const AXElement app = m_ax->applicationElement(m_browser->pid());
            if (const auto window = axElementAttribute(app, ax::attr::focusedWindow))
                return axFrame(*window);
            return std::nullopt;
        };
        m_guard->start();
        ASSERT_TRUE(m_guard->hasTap());
        ASSERT_TRUE(waitUntil(
            [&] {
                m_guard->refresh();
                return m_hold->grabbedWindows() > 0;
            },
            std::chrono::seconds(15)));
    }

    std::shared_ptr<KeyPoster> keys()
    {
        if (!m_keyPoster)
            m_keyPoster = std::make_shared<X11KeyPoster>(m_x, m_hold);
        return m_keyPoster;
    }

    QString eventNames()
    {
        QStringList names;
        for (const LogEvent& event : loggedEvents(m_harness.m_logger))
            names.append(event.name);
        return names.join(u' ');
    }

    // A row of the chat list reads exactly `text`: the page sent it.
    bool chatListShows(const QString& text)
    {
        std::function<bool(const AXElement&, int)> find = [&](const AXElement& element, int depth) {
            if (axStringAttribute(element, ax::attr::value) == text &&
                axStringAttribute(element, ax::attr::role) != ax::role::textArea)
                return true;
            if (depth > 14)
                return false;
            for (const AXElement& child : axElementsAttribute(element, ax::attr::children)) {
                if (find(child, depth + 1))
                    return true;
            }
            return false;
        };
        return find(m_ax->applicationElement(m_browser->pid()), 0);
    }

    ScriptedHarness m_harness;
    TempDir m_profile;
    std::unique_ptr<ClientProcess> m_browser;
    std::shared_ptr<X11Connection> m_x;
    std::shared_ptr<X11Workspace> m_workspace;
    std::shared_ptr<AtSpiAccessibility> m_ax;
    std::shared_ptr<ClipboardPasteboard> m_pasteboard = std::make_shared<ClipboardPasteboard>();
    std::shared_ptr<X11ReturnHold> m_hold;
    std::shared_ptr<KeyPoster> m_keyPoster;
    std::unique_ptr<NativeSendGuard> m_guard;
    AXElement m_composer;
};

TEST_F(WebComposerDesktopTest, AHeldThornyReturnOffersTheLocalWordingAndTheOriginalStillGoesUnchanged)
{
    startGuard();
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    // The card offers the local suggestion, which the paste put into the composer.
    const QString suggestion = OutgoingReview::coolCheckSuggestion(kWebThornyDraft, RantTone::firm);
    ASSERT_TRUE(waitUntil(
        [&] {
            return m_guard->model().state().kind == Kind::blocked && !m_guard->model().thinking() &&
                   !m_guard->composerWriting();
        },
        std::chrono::seconds(10)))
        << eventNames().toStdString() << " state " << int(m_guard->model().state().kind) << " thinking "
        << m_guard->model().thinking() << " writing " << m_guard->composerWriting() << " composer "
        << axStringAttribute(m_composer, ax::attr::value).value_or(QStringLiteral("<none>")).toStdString();
    EXPECT_TRUE(composerReads(m_composer, suggestion))
        << axStringAttribute(m_composer, ax::attr::value).value_or(QString()).toStdString();
    EXPECT_EQ(m_pasteboard->string(), kUsersClipboard);
    EXPECT_FALSE(chatListShows(kWebThornyDraft)) << "the held Return sent nothing";

    // "仍然发原句": the original goes back into the composer, and the next Return sends it as it was.
    m_guard->model().onRestore();
    ASSERT_TRUE(waitUntil([&] { return m_guard->model().state().kind == Kind::restored; }, std::chrono::seconds(10)))
        << eventNames().toStdString();
    EXPECT_TRUE(composerReads(m_composer, kWebThornyDraft));
    EXPECT_EQ(m_pasteboard->string(), kUsersClipboard);
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    EXPECT_TRUE(waitUntil([&] { return chatListShows(kWebThornyDraft); }, std::chrono::seconds(10)));
    EXPECT_TRUE(waitUntil([&] { return composerReads(m_composer, QString()); }));
    const auto sent = lastLoggedEvent(m_harness.m_logger, QStringLiteral("send"));
    ASSERT_TRUE(sent.has_value());
    EXPECT_EQ(sent->fields.value(QStringLiteral("what")), QStringLiteral("original"));
    EXPECT_EQ(m_pasteboard->string(), kUsersClipboard);
}

TEST_F(WebComposerDesktopTest, TheCounterFillLandsInTheComposerAndReturnSendsIt)
{
    ShieldSession& session = m_harness.make();
    NativeCounterController counter(session.engine().service(), CounterStyle::evidence,
                                    NativeCounterControllerLayers{.accessibility = m_ax.get(),
                                                                  .workspace = m_workspace.get(),
                                                                  .pasteboard = m_pasteboard.get(),
                                                                  .keys = keys().get(),
                                                                  .log = &m_harness.m_logger,
                                                                  .showsWindows = false});
    counter.setTarget(NativeIMApp::dingtalk, NativeComposerBox{m_composer, m_browser->pid()}, nullptr, QString());
    const CounterContext context{.incoming = QStringLiteral("这个方案你怎么又没做完？明天下午3点前重新发我")};
    counter.open(QStringLiteral("李四"), context, QString(), Skin::glassLight(), CounterStyle::evidence, std::nullopt);
    ASSERT_TRUE(
        waitUntil([&] { return counter.counter().phase() == CounterSession::Phase::ready; }, std::chrono::seconds(10)));
    counter.counter().setText(QStringLiteral("收到，我周四下午三点前把方案重新发你。"));
    ASSERT_TRUE(counter.canFill());
    counter.fill();
    ASSERT_TRUE(
        waitUntil([&] { return counter.mode() == NativeCounterController::Mode::filled; }, std::chrono::seconds(10)))
        << counter.note().value_or(QString()).toStdString();
    EXPECT_TRUE(composerReads(m_composer, QStringLiteral("收到，我周四下午三点前把方案重新发你。")));
    EXPECT_EQ(m_pasteboard->string(), kUsersClipboard);

    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    EXPECT_TRUE(waitUntil([&] { return chatListShows(QStringLiteral("收到，我周四下午三点前把方案重新发你。")); },
                          std::chrono::seconds(10)));
}

} // namespace
