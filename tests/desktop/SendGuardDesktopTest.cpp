// The send guard end to end on a real desktop: the fixture chat client stands in for WeCom in a protected chat,
// read over AT-SPI; its Return and send-button clicks are held by the X11 grab while the draft is checked.

#include "ClientProcess.h"
#include "GuardedWeCom.h"
#include "IbusPinyinInput.h"
#include "chatapps/AXHelpers.h"
#include "engine/OutgoingReview.h"
#include "overlay/NativeIMApp.h"
#include "overlay/NativeOverlayWindows.h"
#include "overlay/NativeShieldCoordinator.h"
#include "platform/AXNames.h"
#include "platform/AtSpiAccessibility.h"
#include "platform/DBusInputMethodWatcher.h"
#include "platform/gui/ClipboardPasteboard.h"
#include "platform/gui/X11Connection.h"
#include "platform/gui/X11KeyPoster.h"
#include "platform/gui/X11ReturnHold.h"
#include "platform/gui/X11WindowList.h"
#include "platform/gui/X11Workspace.h"
#include "sendguard/NativeCoolCheckPanel.h"
#include "sendguard/NativeSendGuard.h"
#include "session/unit/ScriptedSession.h"
#include "support/LoggedEvents.h"
#include "support/RunTask.h"
#include "support/TempDir.h"

#include <QElapsedTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QScreen>

#include <gtest/gtest.h>

#include <csignal>

using namespace wexora;
using namespace wexora::testing;

namespace {

using Kind = NativeCoolCheckModel::State::Kind;

const QString kGuardChatTitle = QStringLiteral("李四");
const QString kThornyDraft = QStringLiteral("你是不是傻？这点事都做不好，赶紧改！");
const QString kClean = QStringLiteral("好的，周五前发你。");

class SendGuardDesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!hasDesktop())
            GTEST_SKIP() << "needs the desktop run-in-desktop provides";
        m_client = startFixtureClient({}, m_clientEnvironment);
        ASSERT_NE(windowIdOf(*m_client), 0u);
        ASSERT_TRUE(m_layers.open(m_harness.m_logger));
        m_coordinator = m_layers.startGuarded(m_harness, m_session, kGuardChatTitle, m_inputMethods, m_guard);
        focusClient();
        // Held once the controller has read the protected chat and the guard watches the client.
        const bool held = waitUntil(
            [&] {
                m_guard->refresh();
                return m_hold->grabbedWindows() > 0;
            },
            std::chrono::seconds(120));
        QStringList logged;
        for (const LogEvent& event : loggedEvents(m_harness.m_logger))
            logged.append(event.name);
        ASSERT_TRUE(held) << "nothing held; tap " << m_guard->hasTap()
                          << ", logged: " << logged.join(u' ').toStdString() << "; " << whatTheLayersSee();
        const AXElement app = m_ax->applicationElement(m_client->pid());
        const auto composer = axFocusedTextArea(app);
        ASSERT_TRUE(composer.has_value()) << "the composer has the focus";
        m_composer = *composer;
    }

    void TearDown() override
    {
        m_coordinator.reset();
        m_client.reset();
    }

    void focusClient()
    {
        // Listed by the window manager first.
        ASSERT_TRUE(
            waitUntil([&] { return m_x->windowOfProcess(m_client->pid()).has_value(); }, std::chrono::seconds(10)));
        const auto window = m_x->windowOfProcess(m_client->pid());
        m_x->requestActivation(*window);
        ASSERT_TRUE(waitUntil([&] { return m_x->hasFocus(*window); }, std::chrono::seconds(10)));
    }

    // For a set-up that never held: the client as the coordinator's workspace, a fresh one and the window
    // manager's list see it, and where the WeCom controller stands.
    std::string whatTheLayersSee()
    {
        const auto listed = [](const Workspace& workspace) {
            QStringList applications;
            for (const RunningApplication& application : workspace.runningApplications())
                applications.append(QStringLiteral("%1=%2").arg(application.pid).arg(application.bundleIdentifier));
            return applications.join(u' ');
        };
        X11Workspace fresh({{QStringLiteral("wexora_fixture_chat_client"), bundleIdentifier(NativeIMApp::wecom)}});
        QStringList clients;
        for (const quint32 window : m_x->clientList().value_or(QList<quint32>{}))
            clients.append(QStringLiteral("%1:%2").arg(window).arg(m_x->processId(window).value_or(-1)));
        const NativeProbeState probe =
            m_coordinator ? m_coordinator->controller(NativeIMApp::wecom).probe() : NativeProbeState::stopped;
        return QStringLiteral("client pid %1; workspace sees [%2]; a fresh one [%3]; client list [%4]; probe %5")
            .arg(m_client->pid())
            .arg(listed(*m_workspace), listed(fresh), clients.join(u' '),
                 QString::fromUtf16(caseName(probe).data(), qsizetype(caseName(probe).size())))
            .toStdString();
    }

    void setDraft(const QString& text) { ASSERT_TRUE(axSetValueVerified(text, m_composer)); }

    // Whether the hold has Return grabbed on this window: a grab of the test's own there is refused then.
    bool returnHeldOn(quint32 window)
    {
        xcb_connection_t* c = m_x->connection();
        const xcb_keycode_t code = m_x->keycode(0xff0d);
        const auto cookie =
            xcb_grab_key_checked(c, 0, window, XCB_MOD_MASK_ANY, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        if (xcb_generic_error_t* error = xcb_request_check(c, cookie)) {
            std::free(error);
            return true;
        }
        xcb_ungrab_key(c, code, window, XCB_MOD_MASK_ANY);
        xcb_flush(c);
        return false;
    }
    QString draft() { return axStringAttribute(m_composer, ax::attr::value).value_or(QString()); }

    qsizetype linesSince(const QString& prefix, qsizetype from)
    {
        qsizetype count = 0;
        const QStringList all = m_client->lines(QString());
        for (qsizetype i = from; i < all.size(); ++i)
            count += all[i].startsWith(prefix) ? 1 : 0;
        return count;
    }

    // The send button, found in the client's tree by its title.
    std::optional<QRectF> sendButton()
    {
        std::function<std::optional<QRectF>(const AXElement&, int)> find = [&](const AXElement& e,
                                                                               int depth) -> std::optional<QRectF> {
            if (axStringAttribute(e, ax::attr::role) == ax::role::button &&
                axStringAttribute(e, ax::attr::title) == QStringLiteral("发送"))
                return axFrame(e);
            if (depth > 12)
                return std::nullopt;
            for (const AXElement& child : axElementsAttribute(e, ax::attr::children)) {
                if (const auto found = find(child, depth + 1))
                    return found;
            }
            return std::nullopt;
        };
        return find(m_ax->applicationElement(m_client->pid()), 0);
    }

    ScriptedHarness m_harness;
    ShieldSession& m_session = m_harness.make();
    QStringList m_clientEnvironment;                    // set before SetUp
    std::shared_ptr<InputMethodWatcher> m_inputMethods; // set before SetUp
    std::unique_ptr<ClientProcess> m_client;
    GuardedWeComLayers m_layers;
    std::shared_ptr<AtSpiAccessibility>& m_ax = m_layers.ax;
    std::shared_ptr<X11Connection>& m_x = m_layers.x;
    std::shared_ptr<X11Workspace>& m_workspace = m_layers.workspace;
    std::shared_ptr<X11WindowList>& m_windows = m_layers.windows;
    std::shared_ptr<X11ReturnHold>& m_hold = m_layers.hold;
    std::shared_ptr<X11KeyPoster>& m_keys = m_layers.keys;
    std::unique_ptr<NativeShieldCoordinator> m_coordinator;
    NativeSendGuard* m_guard = nullptr;
    AXElement m_composer;
};

TEST_F(SendGuardDesktopTest, AThornyReturnIsHeldTheCardSitsAboveTheComposerAndTheSuggestionIsSentOnce)
{
    setDraft(kThornyDraft);
    const qsizetype from = m_client->lineCount();
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    ASSERT_TRUE(waitUntil([&] { return m_guard->model().state().kind == Kind::blocked; }));
    const QString suggestion = OutgoingReview::coolCheckSuggestion(kThornyDraft, RantTone::firm);
    EXPECT_EQ(draft(), suggestion);
    settle();
    EXPECT_EQ(linesSince(QStringLiteral("return "), from), 0) << "nothing was sent";
    ASSERT_NE(m_guard->panel(), nullptr);
    EXPECT_TRUE(m_guard->panel()->isVisible());
    const auto composer = axFrame(m_composer);
    ASSERT_TRUE(composer.has_value());
    const QRect card = m_guard->panel()->geometry();
    EXPECT_NEAR(card.bottom() + 1, composer->top() - 8, 2) << "the card ends 8 above the composer";
    EXPECT_NEAR(card.left(), composer->left() + 12, 2);
    EXPECT_FALSE(m_x->hasFocus(m_guard->panel()->winId())) << "the card never takes the focus";
    // No compositing manager runs here: the room around the card (its corners, the shadow's margin) shows the
    // chat under it, never the black an unblended clear window shows.
    const QImage shown =
        QGuiApplication::primaryScreen()->grabWindow(0, card.x(), card.y(), card.width(), card.height()).toImage();
    shown.save(QStringLiteral(WEXORA_DESKTOP_GRAB_DIR "/send-guard-card.png"));
    for (const QPoint& margin : {QPoint(1, 1), QPoint(card.width() - 2, 1), QPoint(card.width() / 2, card.height() - 1),
                                 QPoint(1, card.height() / 2)})
        EXPECT_GT(qGray(shown.pixel(margin)), 128) << "at " << margin.x() << "," << margin.y();

    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    EXPECT_EQ(m_client->waitForLine(QStringLiteral("return 0 "), from), QStringLiteral("return 0 ") + suggestion);
    settle();
    EXPECT_EQ(linesSince(QStringLiteral("return "), from), 1) << "sent exactly once";
    EXPECT_TRUE(waitUntil([&] { return m_guard->model().state().kind == Kind::hidden; }));
}

TEST_F(SendGuardDesktopTest, EscapeRestoresTheOriginalAndACleanDraftIsSentOnce)
{
    setDraft(kThornyDraft);
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    ASSERT_TRUE(waitUntil([&] { return m_guard->model().state().kind == Kind::blocked; }));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    ASSERT_TRUE(waitUntil([&] { return m_guard->model().state().kind == Kind::restored; }));
    EXPECT_EQ(draft(), kThornyDraft);

    setDraft(kClean);
    const qsizetype from = m_client->lineCount();
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    EXPECT_EQ(m_client->waitForLine(QStringLiteral("return 0 "), from), QStringLiteral("return 0 ") + kClean);
    settle();
    EXPECT_EQ(linesSince(QStringLiteral("return "), from), 1);
}

TEST_F(SendGuardDesktopTest, StillSendingTheOriginalWritesItBackDirectlyAndReturnSendsItUnchanged)
{
    ClipboardPasteboard clipboard;
    clipboard.clearContents();
    ASSERT_TRUE(clipboard.setString(QStringLiteral("用户自己复制的")));
    setDraft(kThornyDraft);
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    ASSERT_TRUE(waitUntil([&] { return m_guard->model().state().kind == Kind::blocked; }));
    EXPECT_EQ(draft(), OutgoingReview::coolCheckSuggestion(kThornyDraft, RantTone::firm));
    // "仍然发原句": the Qt client takes the original through its text interface, no key and no clipboard.
    m_guard->model().onRestore();
    ASSERT_TRUE(waitUntil([&] { return m_guard->model().state().kind == Kind::restored; }));
    EXPECT_EQ(draft(), kThornyDraft);
    const qsizetype from = m_client->lineCount();
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    EXPECT_EQ(m_client->waitForLine(QStringLiteral("return 0 "), from), QStringLiteral("return 0 ") + kThornyDraft);
    EXPECT_EQ(clipboard.string(), QStringLiteral("用户自己复制的"));
}

TEST_F(SendGuardDesktopTest, AClickOnTheSendButtonIsHeldWhileADragInTheComposerStillSelects)
{
    const auto button = sendButton();
    ASSERT_TRUE(button.has_value());
    setDraft(kThornyDraft);
    const qsizetype from = m_client->lineCount();
    const QPoint at = button->center().toPoint();
    EXPECT_TRUE(m_guard->isSendButton(m_client->pid(), QPointF(at))) << "the hit test finds the button";
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                         QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(waitUntil([&] { return m_guard->model().state().kind == Kind::blocked; }));
    settle();
    EXPECT_EQ(linesSince(QStringLiteral("send "), from), 0) << "the click never reached the button";

    // A click elsewhere in the chat reaches the client.
    const QPoint elsewhere(at.x() - 300, at.y() - 300);
    const qsizetype beforeClick = m_client->lineCount();
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(elsewhere.x()), QString::number(elsewhere.y()),
                         QStringLiteral("click"), QStringLiteral("1")}));
    EXPECT_FALSE(m_client->waitForLine(QStringLiteral("click "), beforeClick, 5000).isEmpty());

    // A drag over the composer's text is replayed to the client and selects.
    const auto composer = axFrame(m_composer);
    ASSERT_TRUE(composer.has_value());
    const int y = int(composer->top() + 12);
    const int left = int(composer->left() + 6);
    const qsizetype beforeDrag = m_client->lineCount();
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(left), QString::number(y),
                         QStringLiteral("mousedown"), QStringLiteral("1")}));
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(left + 60), QString::number(y)}));
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QString::number(left + 120), QString::number(y),
                         QStringLiteral("mouseup"), QStringLiteral("1")}));
    EXPECT_TRUE(waitUntil([&] {
        const QStringList all = m_client->lines(QStringLiteral("selected "));
        return !all.isEmpty() && all.last() != QStringLiteral("selected 0") && m_client->lineCount() > beforeDrag;
    })) << "the drag selected text";
}

} // namespace

namespace {

TEST_F(SendGuardDesktopTest, KeysTypedWhileAStoppedClientIsCheckedArriveAfterwardsInOrder)
{
    auto other = startFixtureClient();
    ASSERT_NE(windowIdOf(*other), 0u);
    ASSERT_TRUE(waitUntil([&] { return m_x->windowOfProcess(other->pid()).has_value(); }, std::chrono::seconds(10)));
    setDraft(kThornyDraft);
    focusClient();
    // The other client took the front when it showed: the guard follows the first one back before the test goes on.
    const quint32 window = *m_x->windowOfProcess(m_client->pid());
    ASSERT_TRUE(waitUntil(
        [&] {
            m_guard->refresh();
            return returnHeldOn(window);
        },
        std::chrono::seconds(10)));
    // And still held across the coordinator's own refreshes: a decision begun while the other client was in front
    // may otherwise let go of this window just before the Return.
    QElapsedTimer heldFor;
    ASSERT_TRUE(waitUntil(
        [&] {
            if (!returnHeldOn(window)) {
                heldFor.invalidate();
                return false;
            }
            if (!heldFor.isValid())
                heldFor.start();
            return heldFor.elapsed() >= 1500;
        },
        std::chrono::seconds(15)));
    ::kill(pid_t(m_client->pid()), SIGSTOP);
    // The check of this Return waits on a client that answers nothing; meanwhile the user moves on and types
    // into the other window.
    const qsizetype from = other->lineCount();
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    m_x->requestActivation(*m_x->windowOfProcess(other->pid()));
    ASSERT_TRUE(waitUntil([&] { return m_x->hasFocus(*m_x->windowOfProcess(other->pid())); }));
    ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("abc")}));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("de")}));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    EXPECT_EQ(other->waitForLine(QStringLiteral("return 0 abcde"), from), QStringLiteral("return 0 abcde"));
    ::kill(pid_t(m_client->pid()), SIGCONT);
    // Every key typed meanwhile arrived, in order, and nothing else: the held Return, let pass once the check gave
    // up, was meant for the stopped client and is dropped rather than replayed into the window in front.
    QStringList returns;
    const QStringList all = other->lines(QString());
    for (qsizetype i = from; i < all.size(); ++i) {
        if (all[i].startsWith(QStringLiteral("return ")))
            returns.append(all[i]);
    }
    EXPECT_EQ(returns, (QStringList{QStringLiteral("return 0 abc"), QStringLiteral("return 0 abcde")}));
    // The held Return was let pass after the focus moved, and dropped; or held as a thorny send (the accessibility
    // layer still had the stopped client's composer from before); or, when the stopped client's composer could not
    // be read at once, let pass as the guard does with an unreadable composer, before the user switched: then it
    // went to the stopped client, as decided.
    // The check may still be waiting on the client, which was stopped while it read: under load it ends only
    // after the typing above.
    std::optional<LogEvent> dropped;
    std::optional<LogEvent> intercepted;
    bool passedUnread = false;
    const auto decided = [&] {
        dropped = lastLoggedEvent(m_harness.m_logger, QStringLiteral("heldKeyDropped"));
        intercepted = lastLoggedEvent(m_harness.m_logger, QStringLiteral("sendIntercepted"));
        const auto checked = lastLoggedEvent(m_harness.m_logger, QStringLiteral("sendCheck"));
        passedUnread = !dropped && checked && checked->fields.value(QStringLiteral("composer")) == u"none";
        return dropped || intercepted || passedUnread;
    };
    static_cast<void>(waitUntil(decided, std::chrono::seconds(15)));
    QStringList names;
    for (const LogEvent& event : loggedEvents(m_harness.m_logger))
        names.append(event.name);
    EXPECT_TRUE(decided()) << names.join(u' ').toStdString();
    if (dropped) {
        EXPECT_EQ(dropped->fields.value(QStringLiteral("reason")), QStringLiteral("focusMoved"));
    }
    if (!passedUnread) {
        // Nothing was written into the stopped client's composer behind the user's back, nor sent from it.
        EXPECT_TRUE(waitUntil([&] { return draft() == kThornyDraft; }, std::chrono::seconds(5)));
        settle();
        EXPECT_TRUE(m_client->lines(QStringLiteral("return ")).isEmpty());
    }
}

} // namespace

namespace {

// A real input method in the client: ibus with its pinyin engine, the client speaking to it through Qt's ibus
// input context.
class SendGuardInputMethodDesktopTest : public SendGuardDesktopTest {
protected:
    void SetUp() override
    {
        m_ibus.start(QStringLiteral("QT_IM_MODULE"));
        if (IsSkipped() || HasFatalFailure())
            return;
        m_inputMethods = m_ibus.watcher();
        m_clientEnvironment = m_ibus.clientEnvironment();
        SendGuardDesktopTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_ibus.ready();
    }

    IbusPinyinInput m_ibus;
};

TEST_F(SendGuardInputMethodDesktopTest, ReturnCommittingPinyinOverAThornyDraftIsNotHeldAndTheNextReturnIs)
{
    setDraft(kThornyDraft);
    const qsizetype from = m_client->lineCount();
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("End")}));
    ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("nihao")}));
    ASSERT_TRUE(waitUntil([&] { return m_ibus.watcher()->isComposing(); }, std::chrono::seconds(15)))
        << "the engine showed no preedit";

    // Return commits the raw pinyin: nothing held, no card, nothing sent.
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    ASSERT_TRUE(
        waitUntil([&] { return !m_ibus.watcher()->isComposing() && draft() == kThornyDraft + QStringLiteral("nihao"); },
                  std::chrono::seconds(15)))
        << draft().toStdString();
    settle();
    EXPECT_EQ(linesSince(QStringLiteral("return "), from), 0) << "the commit sent nothing";
    EXPECT_TRUE(m_guard->allowances().pending.isEmpty());
    EXPECT_EQ(m_guard->model().state().kind, Kind::hidden);
    EXPECT_TRUE(lastLoggedEvent(m_harness.m_logger, QStringLiteral("sendComposing")).has_value());

    // The composition is over: Return is a send again, and the thorny draft is held.
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    ASSERT_TRUE(waitUntil([&] { return m_guard->model().state().kind == Kind::blocked; }));
    settle();
    EXPECT_EQ(linesSince(QStringLiteral("return "), from), 0) << "the thorny send was held";
    EXPECT_TRUE(m_guard->allowances().pending.contains(NativeIMApp::wecom));
}

TEST_F(SendGuardInputMethodDesktopTest, ReturnTypedRightAfterThePinyinCommitsItEvenBeforeTheEngineSpeaks)
{
    setDraft(kThornyDraft);
    const qsizetype from = m_client->lineCount();
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("End")}));
    // Letters and Return back to back: the engine announces its preedit only after the Return is held. The news
    // comes to the watcher on this thread, which keeps hearing it (and notes when) while the keys go out.
    QProcess keys;
    keys.start(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("0"),
                                           QStringLiteral("n"), QStringLiteral("i"), QStringLiteral("h"),
                                           QStringLiteral("a"), QStringLiteral("o"), QStringLiteral("Return")});
    ASSERT_TRUE(keys.waitForStarted(30000));
    std::optional<QDateTime> composingSeen;
    const auto heard = [&] {
        if (!composingSeen && m_ibus.watcher()->isComposing())
            composingSeen = QDateTime::currentDateTimeUtc();
    };
    const auto intercepted = [&] { return lastLoggedEvent(m_harness.m_logger, QStringLiteral("sendIntercepted")); };
    ASSERT_TRUE(waitUntil(
        [&] {
            heard();
            return keys.state() == QProcess::NotRunning &&
                   (draft() == kThornyDraft + QStringLiteral("nihao") || intercepted());
        },
        std::chrono::seconds(60)))
        << draft().toStdString();
    if (intercepted()) {
        // The engine spoke only after the guard's wait for it was over (a loaded machine): the Return counted as
        // a send, as the guard means it to then. That is the one case where it may be held, and the news must
        // indeed have come after the check began.
        ASSERT_TRUE(waitUntil(
            [&] {
                heard();
                return composingSeen.has_value();
            },
            std::chrono::seconds(30)));
        const auto checked = lastLoggedEvent(m_harness.m_logger, QStringLiteral("sendCheck"));
        ASSERT_TRUE(checked.has_value());
        EXPECT_GT(*composingSeen, checked->ts) << "held though the engine had spoken in time";
        return;
    }
    settle();
    EXPECT_EQ(linesSince(QStringLiteral("return "), from), 0) << "the commit sent nothing";
    EXPECT_TRUE(m_guard->allowances().pending.isEmpty());
    EXPECT_EQ(m_guard->model().state().kind, Kind::hidden);
    EXPECT_FALSE(m_ibus.watcher()->isComposing());
}

} // namespace

namespace {

// ibus starting after the guard's watcher and restarting while it runs: the client follows ibus through its address
// file, and so must the watcher.
class SendGuardFollowsIbusDesktopTest : public SendGuardDesktopTest {
protected:
    void SetUp() override
    {
        if (!hasDesktop())
            GTEST_SKIP() << "needs the desktop run-in-desktop provides";
        if (!IbusSession::available())
            GTEST_SKIP() << "needs ibus and ibus-libpinyin";
        const QString config = m_home.path() + QStringLiteral("/.config");
        m_watcher = std::make_shared<DBusInputMethodWatcher>(
            DBusInputMethodWatcher::Options{.ibusAddressFile = DBusInputMethodWatcher::ibusAddressFile(config),
                                            .watchFcitx = false,
                                            .log = &m_harness.m_logger});
        m_inputMethods = m_watcher;
        // Ours first, as when the shield's autostart wins the race at login: nothing to follow yet.
        m_watcher->start();
        m_followedBefore = m_watcher->watchingIbus();
        ASSERT_TRUE(m_ibus.start()) << "ibus never answered";
        // No address given: the client finds ibus where ibus writes it, as the user's applications do.
        m_clientEnvironment = {QStringLiteral("QT_IM_MODULE=ibus"), QStringLiteral("HOME=") + m_home.path(),
                               QStringLiteral("XDG_CONFIG_HOME=") + config,
                               QStringLiteral("XDG_CACHE_HOME=") + m_home.path() + QStringLiteral("/.cache")};
        SendGuardDesktopTest::SetUp();
    }

    // Waits until the watcher listens on the bus ibus names now.
    bool followsIbus()
    {
        return waitUntil(
            [&] {
                const QString address = m_ibus.run({QStringLiteral("address")});
                return address.contains(QLatin1Char(':')) && m_watcher->watchingIbus() &&
                       m_watcher->ibusAddress() == address;
            },
            std::chrono::seconds(20));
    }

    // Pinyin typed after a thorny draft and committed with Return: the letters land, nothing is held or sent.
    void returnCommitsOverAThornyDraft()
    {
        ASSERT_TRUE(m_ibus.usePinyin());
        setDraft(kThornyDraft);
        const qsizetype from = m_client->lineCount();
        ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("End")}));
        ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("nihao")}));
        ASSERT_TRUE(waitUntil([&] { return m_watcher->isComposing(); }, std::chrono::seconds(15)))
            << "the watcher heard no preedit";
        ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
        ASSERT_TRUE(
            waitUntil([&] { return draft() == kThornyDraft + QStringLiteral("nihao"); }, std::chrono::seconds(15)))
            << draft().toStdString();
        settle();
        EXPECT_EQ(linesSince(QStringLiteral("return "), from), 0) << "the commit sent nothing";
        EXPECT_TRUE(m_guard->allowances().pending.isEmpty());
        EXPECT_EQ(m_guard->model().state().kind, Kind::hidden);
    }

    TempDir m_home;
    IbusSession m_ibus{m_home.path()};
    std::shared_ptr<DBusInputMethodWatcher> m_watcher;
    bool m_followedBefore = true;
};

TEST_F(SendGuardFollowsIbusDesktopTest, ReturnCommitsPinyinAfterIbusStartsLateAndAfterItRestarts)
{
    EXPECT_FALSE(m_followedBefore);
    ASSERT_TRUE(followsIbus()) << "ibus started after the watcher was not followed";
    returnCommitsOverAThornyDraft();
    if (HasFatalFailure())
        return;

    const QString before = m_watcher->ibusAddress();
    m_ibus.run({QStringLiteral("restart")});
    ASSERT_TRUE(waitUntil([&] { return m_ibus.run({QStringLiteral("address")}) != before; }, std::chrono::seconds(20)));
    ASSERT_TRUE(followsIbus()) << "the restarted ibus was not followed";
    returnCommitsOverAThornyDraft();

    int followed = 0;
    for (const auto& event : loggedEvents(m_harness.m_logger)) {
        if (event.name == QStringLiteral("inputMethodBus") &&
            event.fields.value(QStringLiteral("state")) == QStringLiteral("followed"))
            ++followed;
    }
    EXPECT_GE(followed, 2);
}

} // namespace
