#include "CoordinatorFixture.h"

#include "chatapps/AXHelpers.h"
#include "engine/ShieldEngine.h"
#include "overlay/NativeShieldModel.h"
#include "overlay/NativeShieldRantEntryPanel.h"
#include "platform/AXNames.h"
#include "platform/gui/ScreenCoordinates.h"
#include "support/RunTask.h"

#include <QtCore/QSet>

namespace wexora {
namespace {

using Coordinator = CoordinatorFixture;

const QString kOff = QStringLiteral("已关闭");
const QString kGuide = QStringLiteral("完成引导后开启");
const QString kUpgrade = QStringLiteral("需要升级");
const QString kAccess = QStringLiteral("需要辅助功能权限");

// Both clients run; each row sets trust, the three switches and a required update, and one refresh decides
// what runs: controllers, guard (with its Feishu review), counter keys, and the reason shown.
TEST_F(Coordinator, RefreshFollowsTheStateTable)
{
    struct Row {
        bool trusted, onboarding, shield, cool, update;
        bool controllers, guard, review, keys;
        std::optional<QString> reason;
    };
    const Row rows[] = {
        {true, true, true, true, false, true, true, true, true, std::nullopt},
        {true, true, true, false, false, true, true, false, true, std::nullopt},
        {true, true, false, true, false, false, true, true, true, kOff},
        {true, true, false, false, false, false, false, false, true, kOff},
        {true, false, true, true, false, false, false, false, true, kGuide},
        {true, false, false, true, true, false, false, false, true, kOff},
        {true, true, true, true, true, false, false, false, true, kUpgrade},
        {false, true, true, true, false, false, false, false, false, kAccess},
        {false, false, true, true, false, false, false, false, false, kGuide},
        {false, true, true, true, true, false, false, false, false, kUpgrade},
        // Back to everything allowed: all of it comes back.
        {true, true, true, true, false, true, true, true, true, std::nullopt},
    };
    launch(NativeIMApp::wecom);
    launch(NativeIMApp::dingtalk);
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "trusted " << row.trusted << " onboarding " << row.onboarding << " shield "
                                          << row.shield << " cool " << row.cool << " update " << row.update);
        m_ax->setTrusted(row.trusted);
        setSettings([&](ShieldSettings& settings) {
            settings.onboardingDone = row.onboarding;
            settings.nativeShield = row.shield;
            settings.coolCheck = row.cool;
        });
        m_harness.m_account.setRequiredVersion(row.update ? std::optional(QStringLiteral("9.0.0")) : std::nullopt);
        m_coordinator->refresh();

        EXPECT_EQ(m_coordinator->trusted(), row.trusted);
        EXPECT_EQ(controller(NativeIMApp::wecom).isStarted(), row.controllers);
        EXPECT_EQ(controller(NativeIMApp::dingtalk).isStarted(), row.controllers);
        EXPECT_EQ(m_coordinator->running(), (QMap<NativeIMApp, bool>{{NativeIMApp::wecom, row.controllers},
                                                                     {NativeIMApp::dingtalk, row.controllers}}));
        EXPECT_EQ(m_guard->tap, row.guard);
        EXPECT_EQ(m_guard->allowsFeishu, row.review);
        EXPECT_EQ(m_hotKeys.isRegistered(NativeShieldCoordinator::kCounterKey), row.keys);
        EXPECT_EQ(m_hotKeys.isRegistered(NativeShieldCoordinator::kFillKey), row.keys);
        EXPECT_EQ(m_coordinator->blockedReason(), row.reason);
    }
    // Guard and keys changed only on transitions.
    EXPECT_EQ(m_guard->starts, 2);
    EXPECT_EQ(m_guard->stops, 1);
}

TEST_F(Coordinator, WithoutTheQuickReplyTheKeysFollowTheShieldSwitch)
{
    m_coordinator->onFeishuQuickReply = nullptr;
    m_coordinator->refresh();
    EXPECT_TRUE(m_hotKeys.isRegistered(NativeShieldCoordinator::kCounterKey));
    // They act on the chat client in front, never on a window of ours.
    EXPECT_EQ(m_hotKeys.reachOf(NativeShieldCoordinator::kCounterKey), HotKeyReach::otherApplications);
    EXPECT_EQ(m_hotKeys.reachOf(NativeShieldCoordinator::kFillKey), HotKeyReach::otherApplications);
    setSettings([](ShieldSettings& settings) { settings.nativeShield = false; });
    m_coordinator->refresh();
    EXPECT_FALSE(m_hotKeys.isRegistered(NativeShieldCoordinator::kCounterKey));
    EXPECT_EQ(m_harness.events(QStringLiteral("hotkeyRegistered"), QStringLiteral("native")).size(), 1u);
}

TEST_F(Coordinator, ARefusedCounterKeyIsLoggedAsRefusedNotAsRegistered)
{
    m_hotKeys.refuse(NativeShieldCoordinator::kCounterKey, 3);
    m_coordinator->refresh();
    m_coordinator->refresh();
    EXPECT_TRUE(m_hotKeys.isRegistered(NativeShieldCoordinator::kFillKey));
    EXPECT_TRUE(m_harness.events(QStringLiteral("hotkeyRegistered"), QStringLiteral("native")).empty());
    const auto refused = m_harness.events(QStringLiteral("hotkeyRefused"), QStringLiteral("native"));
    ASSERT_EQ(refused.size(), 1u) << "not asked again every second";
    EXPECT_EQ(refused.front().fields.value(QStringLiteral("key")), QStringLiteral("J"));
}

TEST_F(Coordinator, ALaunchedClientIsStartedWithinATickAndAQuitOneStopped)
{
    m_coordinator->start();
    QSignalSpy running(m_coordinator.get(), &NativeShieldCoordinator::runningChanged);
    QSignalSpy reasons(m_coordinator.get(), &NativeShieldCoordinator::blockedReasonChanged);
    // The pet may stop asking while nothing runs; it is told when that changes.
    int petWakes = 0;
    m_coordinator->watchFloatingPetContext([&petWakes] { ++petWakes; });
    EXPECT_TRUE(m_coordinator->floatingPetContextIsStill());
    EXPECT_FALSE(controller(NativeIMApp::wecom).isStarted());
    EXPECT_EQ(m_coordinator->running().value(NativeIMApp::wecom, true), false);
    ASSERT_NE(m_coordinator->timer(), nullptr);
    EXPECT_EQ(m_coordinator->timer()->interval(), 1000);

    launch(NativeIMApp::wecom);
    m_coordinator->refresh();
    EXPECT_TRUE(controller(NativeIMApp::wecom).isStarted());
    EXPECT_FALSE(controller(NativeIMApp::dingtalk).isStarted());
    EXPECT_TRUE(m_coordinator->running().value(NativeIMApp::wecom));
    EXPECT_EQ(running.size(), 1);
    EXPECT_EQ(petWakes, 1);
    EXPECT_FALSE(m_coordinator->floatingPetContextIsStill()) << "a running client's chat changes on its own";

    // Refreshes that find nothing new publish nothing.
    m_coordinator->refresh();
    m_coordinator->refresh();
    EXPECT_EQ(running.size(), 1);
    EXPECT_EQ(reasons.size(), 0);

    m_workspace->terminate(kWeComPid);
    m_coordinator->refresh();
    EXPECT_FALSE(controller(NativeIMApp::wecom).isStarted());
    EXPECT_FALSE(m_coordinator->running().value(NativeIMApp::wecom));
    EXPECT_EQ(running.size(), 2);
    EXPECT_EQ(petWakes, 2);
    EXPECT_TRUE(m_coordinator->floatingPetContextIsStill());
    EXPECT_EQ(m_coordinator->floatingPetContext(), std::nullopt);

    // A later watcher replaces the first.
    int laterWakes = 0;
    m_coordinator->watchFloatingPetContext([&laterWakes] { ++laterWakes; });
    launch(NativeIMApp::wecom);
    m_coordinator->refresh();
    EXPECT_EQ(laterWakes, 1);
    EXPECT_EQ(petWakes, 2);
}

TEST_F(Coordinator, CompactTilesFollowTheCoordinatorsWishAtTheNextRefresh)
{
    launch(NativeIMApp::wecom);
    m_coordinator->refresh();
    EXPECT_FALSE(controller(NativeIMApp::wecom).compactPetVisible());

    m_coordinator->compactPetVisible = true;
    m_coordinator->refresh();
    EXPECT_TRUE(controller(NativeIMApp::wecom).compactPetVisible());
    EXPECT_TRUE(controller(NativeIMApp::dingtalk).compactPetVisible()) << "stopped controllers are told too";

    m_coordinator->compactPetVisible = false;
    m_coordinator->refresh();
    EXPECT_FALSE(controller(NativeIMApp::wecom).compactPetVisible());
    EXPECT_FALSE(controller(NativeIMApp::dingtalk).compactPetVisible());
}

TEST_F(Coordinator, ProbeStatesArePublishedPerClient)
{
    QSignalSpy probes(m_coordinator.get(), &NativeShieldCoordinator::probeChanged);
    m_coordinator->refresh();
    EXPECT_EQ(m_coordinator->probe(),
              (QMap<NativeIMApp, NativeProbeState>{{NativeIMApp::wecom, NativeProbeState::stopped},
                                                   {NativeIMApp::dingtalk, NativeProbeState::stopped}}));
    EXPECT_EQ(probes.size(), 1);
    m_coordinator->refresh();
    EXPECT_EQ(probes.size(), 1) << "an unchanged map is not published again";

    launch(NativeIMApp::wecom);
    m_coordinator->refresh();
    EXPECT_NE(m_coordinator->probe().value(NativeIMApp::wecom), NativeProbeState::stopped);
    EXPECT_EQ(m_coordinator->probe().value(NativeIMApp::wecom), controller(NativeIMApp::wecom).probe());
    EXPECT_EQ(probes.size(), 2);
}

TEST_F(Coordinator, RevokedTrustStopsEverything)
{
    launch(NativeIMApp::wecom);
    launch(NativeIMApp::dingtalk);
    launchFeishuInFront();
    m_coordinator->start();
    ASSERT_TRUE(controller(NativeIMApp::wecom).isStarted());
    ASSERT_TRUE(controller(NativeIMApp::dingtalk).isStarted());
    ASSERT_TRUE(m_guard->tap);
    ASSERT_TRUE(m_hotKeys.isRegistered(NativeShieldCoordinator::kCounterKey));
    ASSERT_NE(m_coordinator->feishuEntry(), nullptr);
    ASSERT_TRUE(m_coordinator->feishuEntry()->isVisible());
    QSignalSpy trust(m_coordinator.get(), &NativeShieldCoordinator::trustedChanged);

    m_ax->setTrusted(false);
    m_coordinator->refresh();
    EXPECT_FALSE(m_coordinator->trusted());
    EXPECT_EQ(trust.size(), 1);
    EXPECT_FALSE(controller(NativeIMApp::wecom).isStarted());
    EXPECT_FALSE(controller(NativeIMApp::dingtalk).isStarted());
    EXPECT_FALSE(m_guard->tap);
    EXPECT_FALSE(m_hotKeys.isRegistered(NativeShieldCoordinator::kCounterKey));
    EXPECT_FALSE(m_hotKeys.isRegistered(NativeShieldCoordinator::kFillKey));
    EXPECT_FALSE(m_coordinator->feishuEntry()->isVisible());
    EXPECT_EQ(m_coordinator->blockedReason(), kAccess);
    // A press that arrives anyway opens nothing.
    m_coordinator->openFeishuCounter(RunningApplication{kFeishuPid, QStringLiteral("com.electron.lark")}, true);
    ScriptedHarness::settle(50);
    EXPECT_TRUE(m_counter->openings.isEmpty());
}

TEST_F(Coordinator, FeishuEntryStandsAboveTheFocusedComposerWhileTheClientIsInFront)
{
    launchFeishuInFront();
    m_coordinator->refresh();
    NativeShieldRantEntryPanel* entry = m_coordinator->feishuEntry();
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->isVisible());
    const auto composer = axFrame(m_ax->element(QStringLiteral("feishu.composer")));
    ASSERT_TRUE(composer.has_value());
    EXPECT_EQ(entry->frame(), screenRectFromAX(feishuEntryFrame(*composer)));
    EXPECT_EQ(entry->host()->skin().id, SkinID::glass);

    // Dark desktop: the neon look at the next pass.
    m_appearance.setColorScheme(ColorScheme::dark);
    m_coordinator->refresh();
    EXPECT_EQ(entry->host()->skin().id, SkinID::neon);

    // Hidden while a Feishu counter panel is open, while an update is required, and with another client in front.
    m_counter->feishuInput = std::make_shared<FeishuDesktopQuickReply::CounterInput>(
        FeishuDesktopContext{m_ax, m_workspace, m_keys, m_pasteboard, m_windows}, FeishuDesktopQuickReply::Selection{},
        AXElement{}, RunningApplication{});
    m_coordinator->refresh();
    EXPECT_FALSE(entry->isVisible());
    m_counter->feishuInput = nullptr;
    m_coordinator->refresh();
    EXPECT_TRUE(entry->isVisible());

    m_harness.m_account.setRequiredVersion(QStringLiteral("9.0.0"));
    m_coordinator->refresh();
    EXPECT_FALSE(entry->isVisible());
    m_harness.m_account.setRequiredVersion(std::nullopt);
    m_coordinator->refresh();
    EXPECT_TRUE(entry->isVisible());

    m_workspace->setFrontmost(0);
    m_coordinator->refresh();
    EXPECT_FALSE(entry->isVisible());
    EXPECT_EQ(m_coordinator->feishuEntry(), entry) << "created once, then only moved, shown and hidden";
}

TEST_F(Coordinator, FeishuEntryIsHiddenWithoutAWideComposer)
{
    launchFeishuInFront();
    m_coordinator->refresh();
    ASSERT_TRUE(m_coordinator->feishuEntry()->isVisible());
    const AXElement composer = m_ax->element(QStringLiteral("feishu.composer"));
    const auto frame = axFrame(composer);
    ASSERT_TRUE(frame.has_value());
    m_ax->setAttribute(composer, ax::attr::size, QSizeF(120, frame->height()));
    m_coordinator->refresh();
    EXPECT_FALSE(m_coordinator->feishuEntry()->isVisible());

    m_ax->setAttribute(composer, ax::attr::size, QSizeF(121, frame->height()));
    m_coordinator->refresh();
    EXPECT_TRUE(m_coordinator->feishuEntry()->isVisible());
    m_ax->setFocusedElement(kFeishuPid, {});
    m_coordinator->refresh();
    EXPECT_FALSE(m_coordinator->feishuEntry()->isVisible());
}

TEST_F(Coordinator, CounterKeyInFeishuCapturesTheConversationOrStartsTheQuickReply)
{
    launchFeishuInFront();
    m_coordinator->refresh();
    ASSERT_TRUE(m_hotKeys.press(NativeShieldCoordinator::kCounterKey));
    ScriptedHarness::settle(50);
    ASSERT_EQ(m_counter->openings.size(), 1);
    const RecordingCounter::Opening& opening = m_counter->openings.front();
    EXPECT_FALSE(opening.title.isEmpty());
    EXPECT_EQ(m_counter->app, std::nullopt);
    EXPECT_EQ(m_counter->input, std::nullopt);
    ASSERT_NE(m_counter->feishuInput, nullptr);
    EXPECT_EQ(m_counter->expectedFeishuDraft, opening.draft);
    EXPECT_EQ(opening.names.has_value(), m_harness.m_store.settings().maskNames);
    EXPECT_FALSE(m_coordinator->feishuEntry()->isVisible()) << "the entry gives way to the panel";
    EXPECT_TRUE(m_quickReplies.isEmpty());

    // Return fills while that panel is open.
    ASSERT_TRUE(m_hotKeys.press(NativeShieldCoordinator::kFillKey));
    EXPECT_EQ(m_counter->fills, 1);

    // Nothing focused: the key means the quick reply to the selected message.
    m_ax->setFocusedElement(kFeishuPid, m_ax->element(QStringLiteral("feishu.web")));
    ASSERT_TRUE(m_hotKeys.press(NativeShieldCoordinator::kCounterKey));
    ScriptedHarness::settle(50);
    EXPECT_EQ(m_quickReplies, QList<qint64>{kFeishuPid});
    EXPECT_EQ(m_counter->openings.size(), 1);
}

TEST_F(Coordinator, ASecondCounterKeyCancelsTheFirstCapture)
{
    launchFeishuInFront();
    m_coordinator->refresh();
    // Focus outside the web area: each capture waits for the client to expose it.
    m_ax->setFocusedElement(kFeishuPid, m_ax->element(QStringLiteral("feishu.window")));
    ASSERT_TRUE(m_hotKeys.press(NativeShieldCoordinator::kCounterKey));
    ASSERT_TRUE(m_hotKeys.press(NativeShieldCoordinator::kCounterKey));
    m_ax->setFocusedElement(kFeishuPid, m_ax->element(QStringLiteral("feishu.composer")));
    ScriptedHarness::settle(600);
    EXPECT_EQ(m_counter->openings.size(), 1);
}

TEST_F(Coordinator, AFailedFeishuCaptureTellsTheUser)
{
    launchFeishuInFront();
    int unavailable = 0;
    m_coordinator->onFeishuCounterUnavailable = [&] { ++unavailable; };
    m_coordinator->refresh();
    // The entry's button captures without the hot key's quick-reply fallback.
    // A draft that is only a picture cannot be captured.
    m_ax->setAttribute(m_ax->element(QStringLiteral("feishu.composer")), ax::attr::value, QStringLiteral("图片\uFFFC"));
    m_coordinator->openFeishuCounter(RunningApplication{kFeishuPid, QStringLiteral("com.electron.lark")}, false);
    ScriptedHarness::settle(50);
    EXPECT_EQ(unavailable, 1);
    EXPECT_TRUE(m_counter->openings.isEmpty());
    EXPECT_TRUE(m_quickReplies.isEmpty());
}

// Until the send guard and the counter-reply panel exist, the root hands in neither.
TEST_F(Coordinator, WithoutGuardAndCounterTheirStepsAreSkipped)
{
    NativeShieldCoordinator bare(
        m_session, NativeShieldCoordinatorLayers{.desktop = {m_ax, m_workspace, m_keys, m_pasteboard, m_windows},
                                                 .monitors = &m_monitors,
                                                 .hotKeys = &m_hotKeys,
                                                 .appearance = &m_appearance,
                                                 .log = &m_harness.m_logger});
    QList<qint64> quickReplies;
    bare.onFeishuQuickReply = [&](const RunningApplication& feishu) { quickReplies.append(feishu.pid); };
    launch(NativeIMApp::wecom);
    launchFeishuInFront();
    bare.start();
    EXPECT_TRUE(bare.controller(NativeIMApp::wecom).isStarted());
    EXPECT_EQ(bare.feishuEntry(), nullptr) << "its button would open nothing";

    // The counter key in Feishu without a focused composer still starts the quick reply; with one it opens
    // nothing and tells nobody of a failure.
    int unavailable = 0;
    bare.onFeishuCounterUnavailable = [&] { ++unavailable; };
    bare.handleHotkey(Qt::Key_J);
    ScriptedHarness::settle(50);
    EXPECT_TRUE(quickReplies.isEmpty());
    EXPECT_EQ(unavailable, 0);
    m_ax->setFocusedElement(kFeishuPid, m_ax->element(QStringLiteral("feishu.web")));
    bare.handleHotkey(Qt::Key_J);
    ScriptedHarness::settle(50);
    EXPECT_EQ(quickReplies, QList<qint64>{kFeishuPid});

    // With nobody to hand them to, the counter opening and the controllers' callbacks do nothing (and do not
    // crash).
    bare.openNativeCounter(NativeIMApp::wecom, QStringLiteral("李四"));
    bare.controller(NativeIMApp::wecom).onWindowDragVisibilityChange(true);
    bare.controller(NativeIMApp::wecom).onConversationChange();
}

TEST_F(Coordinator, CounterFilledLetsTheTextPassAndKeepsTheStyle)
{
    m_counter->filled = CounterStyle::evidence;
    m_counter->hooks.onFilled(NativeIMApp::dingtalk, QStringLiteral("你说得对"));
    ASSERT_TRUE(m_guard->rantText.has_value());
    EXPECT_EQ(m_guard->rantText->first, NativeIMApp::dingtalk);
    EXPECT_EQ(m_guard->rantText->second, QStringLiteral("你说得对"));
    EXPECT_EQ(m_guard->panelHides, 1);
    EXPECT_EQ(m_harness.m_store.settings().lastCounterStyle, CounterStyle::evidence);

    m_counter->hooks.onFeishuFilled(CounterStyle::thickBlack);
    EXPECT_EQ(m_harness.m_store.settings().lastCounterStyle, CounterStyle::thickBlack);
}

TEST_F(Coordinator, DragVisibilityReachesCounterAndGuard)
{
    controller(NativeIMApp::wecom).onWindowDragVisibilityChange(true);
    controller(NativeIMApp::wecom).onWindowDragVisibilityChange(false);
    const QList<std::pair<bool, NativeIMApp>> expected{{true, NativeIMApp::wecom}, {false, NativeIMApp::wecom}};
    EXPECT_EQ(m_counter->dragHidden, expected);
    EXPECT_EQ(m_guard->dragHidden, expected);
    EXPECT_EQ(m_guard->refreshes, 1) << "the guard looks again once the drag is over";

    controller(NativeIMApp::dingtalk).onConversationChange();
    ASSERT_EQ(m_counter->changes.size(), 1);
    EXPECT_EQ(m_counter->changes.front().first, NativeIMApp::dingtalk);
    EXPECT_EQ(m_counter->changes.front().second, std::nullopt) << "nothing read yet";
}

// MARK: with chats read

// The chat window of each client as the window list shows it (front to back: the order given).
WindowInfo chatWindow(qint64 pid, quint32 id, const QRectF& bounds)
{
    return WindowInfo{.ownerPid = pid, .bounds = bounds, .windowId = id, .ownerName = QStringLiteral("WeCom")};
}

class CoordinatorWithChats : public CoordinatorFixture {
protected:
    // WeCom runs and in front, its chat read once.
    void readWeCom()
    {
        launch(NativeIMApp::wecom);
        m_workspace->setFrontmost(kWeComPid);
        m_windows->setWindows({chatWindow(kWeComPid, 77, QRectF(0, 0, 1200, 800))});
        m_coordinator->start();
        ASSERT_TRUE(controller(NativeIMApp::wecom).isStarted());
        readNow(NativeIMApp::wecom);
        ASSERT_TRUE(controller(NativeIMApp::wecom).windowFrame().has_value());
    }

    void readNow(NativeIMApp app)
    {
        controller(app).poll();
        ASSERT_TRUE(waitUntil([&] { return !controller(app).isReading(); }));
        ASSERT_TRUE(controller(app).lastSnapshot().has_value());
    }

    // A left-button event as the global monitor sees it; handled one turn of the loop later.
    void mouse(EventMonitors::Kind kind, std::optional<QPointF> at)
    {
        m_monitors.sendGlobal({.kind = kind, .button = EventMonitors::Button::left, .location = at});
        QCoreApplication::processEvents();
    }
};

TEST_F(CoordinatorWithChats, APressInTheTitleStripFollowedByADragHidesTheOverlays)
{
    readWeCom();
    NativeShieldController& wecom = controller(NativeIMApp::wecom);
    const QRectF frame = *wecom.windowFrame();
    using Kind = EventMonitors::Kind;
    using Phase = NativeShieldController::WindowDragPhase::Kind;

    // 44 points below the top and away from the edges is the window's content: no drag.
    mouse(Kind::down, QPointF(frame.left() + 300, frame.top() + 44));
    EXPECT_FALSE(wecom.mouseDownOnWindowChrome());
    mouse(Kind::dragged, QPointF(frame.left() + 320, frame.top() + 60));
    EXPECT_EQ(wecom.windowDragPhase().kind, Phase::idle);
    mouse(Kind::up, QPointF(frame.left() + 320, frame.top() + 60));

    // 43 points below the top is the title strip: the drag hides the overlays, the release ends it.
    mouse(Kind::down, QPointF(frame.left() + 300, frame.top() + 43));
    EXPECT_TRUE(wecom.mouseDownOnWindowChrome());
    mouse(Kind::dragged, QPointF(frame.left() + 340, frame.top() + 80));
    EXPECT_EQ(wecom.windowDragPhase().kind, Phase::moving);
    EXPECT_EQ(m_counter->dragHidden.value(0), std::pair(true, NativeIMApp::wecom));
    // A release without a position still ends the drag.
    mouse(Kind::up, std::nullopt);
    EXPECT_FALSE(wecom.mouseDownOnWindowChrome());
    EXPECT_NE(wecom.windowDragPhase().kind, Phase::moving);

    // Other buttons are not watched; a press without a position never marks a drag.
    m_monitors.sendGlobal({.kind = Kind::down,
                           .button = EventMonitors::Button::right,
                           .location = QPointF(frame.left() + 300, frame.top() + 10)});
    QCoreApplication::processEvents();
    EXPECT_FALSE(wecom.mouseDownOnWindowChrome());
    mouse(Kind::down, std::nullopt);
    EXPECT_FALSE(wecom.mouseDownOnWindowChrome());
}

TEST_F(CoordinatorWithChats, APressOnAnotherApplicationsWindowAboveTheStripIsNoDrag)
{
    readWeCom();
    NativeShieldController& wecom = controller(NativeIMApp::wecom);
    const QRectF frame = *wecom.windowFrame();
    m_windows->setWindows({WindowInfo{.ownerPid = 999,
                                      .bounds = QRectF(frame.left() + 200, frame.top(), 300, 200),
                                      .windowId = 90,
                                      .ownerName = QStringLiteral("Editor")},
                           chatWindow(kWeComPid, 77, frame)});
    mouse(EventMonitors::Kind::down, QPointF(frame.left() + 300, frame.top() + 10));
    EXPECT_FALSE(wecom.mouseDownOnWindowChrome());
    mouse(EventMonitors::Kind::down, QPointF(frame.left() + 600, frame.top() + 10));
    EXPECT_TRUE(wecom.mouseDownOnWindowChrome());
}

TEST_F(CoordinatorWithChats, PetContextFallsBackToARunningClient)
{
    launch(NativeIMApp::dingtalk);
    m_windows->setWindows({chatWindow(kDingTalkPid, 78, QRectF(0, 0, 1280, 800))});
    m_coordinator->refresh();
    readNow(NativeIMApp::dingtalk);
    ASSERT_TRUE(controller(NativeIMApp::dingtalk).petContext().has_value());

    // WeCom came to the front since the last refresh: it does not run under the shield yet.
    launch(NativeIMApp::wecom);
    m_workspace->setFrontmost(kWeComPid);
    EXPECT_EQ(m_coordinator->frontmostPetContext(), std::nullopt);
    const auto context = m_coordinator->floatingPetContext();
    ASSERT_TRUE(context.has_value());
    EXPECT_EQ(context->source, ChatSource::dingtalk);
    EXPECT_EQ(m_coordinator->petContextForPID(kDingTalkPid)->source, ChatSource::dingtalk);
    EXPECT_EQ(m_coordinator->petContextForPID(std::nullopt)->source, ChatSource::dingtalk);

    // Nothing runs: no context at all.
    setSettings([](ShieldSettings& settings) { settings.nativeShield = false; });
    m_coordinator->refresh();
    EXPECT_EQ(m_coordinator->floatingPetContext(), std::nullopt);
}

TEST_F(CoordinatorWithChats, ChangedSettingsRenderAgainButAnEqualValueDoesNot)
{
    readWeCom();
    m_coordinator->start();
    const NativeShieldModel& model = controller(NativeIMApp::wecom).model();
    ASSERT_EQ(model.skin().id, SkinID::glass);
    ASSERT_TRUE(model.coolCheck());

    // The desktop turned dark; its own re-render waits 0.2 s. An equal settings value renders nothing.
    m_appearance.setColorScheme(ColorScheme::dark);
    setSettings([](ShieldSettings&) {});
    QCoreApplication::processEvents();
    EXPECT_EQ(model.skin().id, SkinID::glass);

    // A changed value renders at once.
    setSettings([](ShieldSettings& settings) { settings.coolCheck = false; });
    QCoreApplication::processEvents();
    EXPECT_FALSE(model.coolCheck());
    EXPECT_EQ(model.skin().id, SkinID::neon);

    // The appearance's own re-render follows 0.2 s after the switch.
    m_appearance.setColorScheme(ColorScheme::light);
    QCoreApplication::processEvents();
    EXPECT_EQ(model.skin().id, SkinID::neon);
    EXPECT_TRUE(waitUntil([&] { return model.skin().id == SkinID::glass; }));
}

TEST_F(CoordinatorWithChats, CounterKeyOpensTheCounterForAProtectedChatOnly)
{
    readWeCom();
    m_coordinator->start();
    const QString title = controller(NativeIMApp::wecom).lastSnapshot()->title;
    ASSERT_TRUE(m_hotKeys.press(NativeShieldCoordinator::kCounterKey));
    EXPECT_TRUE(m_counter->openings.isEmpty()) << "an unprotected chat has no counter";

    m_harness.m_store.addChat(title, ProtectedChat::Kind::direct, ChatSource::wecom);
    ASSERT_TRUE(m_hotKeys.press(NativeShieldCoordinator::kCounterKey));
    ASSERT_EQ(m_counter->openings.size(), 1);
    const RecordingCounter::Opening& opening = m_counter->openings.front();
    EXPECT_EQ(opening.title, title);
    ASSERT_TRUE(opening.context.has_value());
    EXPECT_FALSE(opening.context->incoming.isEmpty());
    EXPECT_EQ(m_counter->app, NativeIMApp::wecom);
    EXPECT_EQ(m_counter->service, m_session.engine().service());
    ASSERT_TRUE(m_counter->input.has_value());
    EXPECT_EQ(m_counter->input->element, m_ax->element(QStringLiteral("wecom.composer")));
    EXPECT_EQ(m_counter->input->pid, kWeComPid);
    EXPECT_EQ(m_counter->feishuInput, nullptr);
    EXPECT_EQ(opening.draft,
              axStringAttribute(m_ax->element(QStringLiteral("wecom.composer")), ax::attr::value).value_or(QString()));
    // Names to mask: the title first, then each sender once.
    ASSERT_TRUE(opening.names.has_value());
    EXPECT_EQ(opening.names->front(), title);
    const QStringList senders = opening.names->mid(1);
    EXPECT_FALSE(senders.isEmpty());
    EXPECT_EQ(QSet<QString>(senders.begin(), senders.end()).size(), senders.size());

    // The send guard's rant action passes the held draft; the key without a draft reads the composer.
    m_guard->hooks.onRant(NativeIMApp::wecom, QStringLiteral("你自己看看"));
    ASSERT_EQ(m_counter->openings.size(), 2);
    EXPECT_EQ(m_counter->openings.back().draft, QStringLiteral("你自己看看"));
    EXPECT_EQ(m_guard->hooks.currentTitle(NativeIMApp::wecom), title);
    EXPECT_EQ(m_guard->hooks.currentTitle(NativeIMApp::dingtalk), std::nullopt);
    EXPECT_EQ(m_guard->hooks.messageArea(NativeIMApp::wecom),
              controller(NativeIMApp::wecom).lastSnapshot()->visibleFrame);

    // Return fills the open panel; with WeCom stopped the keys find no client.
    ASSERT_TRUE(m_hotKeys.press(NativeShieldCoordinator::kFillKey));
    EXPECT_EQ(m_counter->fills, 1);
    setSettings([](ShieldSettings& settings) { settings.nativeShield = false; });
    m_coordinator->refresh();
    ASSERT_TRUE(m_hotKeys.press(NativeShieldCoordinator::kCounterKey));
    EXPECT_EQ(m_counter->openings.size(), 2);
}

} // namespace
} // namespace wexora
