#include "overlay/NativeShieldController.h"

#include "backend/BackendClient.h"
#include "backend/RelayBackend.h"
#include "chatapps/AXHelpers.h"
#include "chatapps/ConversationMemory.h"
#include "doubles/SimulatedAccessibility.h"
#include "doubles/SimulatedEventMonitors.h"
#include "doubles/SimulatedWindowList.h"
#include "doubles/SimulatedWorkspace.h"
#include "doubles/StampedAccessibility.h"
#include "engine/ShieldEngine.h"
#include "overlay/NativeIMApp.h"
#include "overlay/NativeShieldModel.h"
#include "overlay/NativeShieldPanel.h"
#include "overlay/NativeShieldRantEntryPanel.h"
#include "overlay/WexoraCompactPetTileModel.h"
#include "overlay/WexoraFloatingPetContext.h"
#include "platform/AXNames.h"
#include "platform/Appearance.h"
#include "platform/gui/ScreenCoordinates.h"
#include "session/unit/ScriptedSession.h"
#include "support/LoopbackHttpServer.h"
#include "support/RunTask.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QThread>
#include <QtNetwork/QNetworkAccessManager>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <utility>

using namespace std::chrono_literals;

namespace wexora {
namespace {

const QString kTitle = QStringLiteral("李四");
const QString kThorny = QStringLiteral("这是什么破方案？？明天下午3点前重新发我");
// The other sender's message names him, so masking has something to hide.
const QString kNamingThorny = QStringLiteral("王五，这是什么破方案？？明天下午3点前重新发我");
constexpr qint64 kPid = 4101;
constexpr quint32 kChatWindow = 77;

QString fixturePath()
{
    return QFileInfo(QStringLiteral(__FILE__))
        .dir()
        .absoluteFilePath(QStringLiteral("../../data/accessibility/wecom-chat.json"));
}

// The WeCom fixture with 李四's question made thorny (or calm) and 王五's attachment line made a thorny line
// naming him.
QJsonObject wecomFixture(bool thornyQuestion = true)
{
    QFile file(fixturePath());
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(file.readAll());
    text.replace(QStringLiteral("你这个方案到底\\n有没有想清楚？"),
                 thornyQuestion ? kThorny : QStringLiteral("好的，我下午看一下"));
    text.replace(QStringLiteral("附件在这里￼"), kNamingThorny);
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// Holds the reading thread where a read asks whether `window` is minimised, once `passing` reads went by, until
// opened: the read under way stays out meanwhile. The main thread, which asks too on its ticks, is never held,
// and the gate opens on any exit.
class HeldReads {
public:
    HeldReads(SimulatedAccessibility& ax, const AXElement& window, int passing)
    {
        std::shared_future<void> open = m_gate->get_future().share();
        QThread* mainThread = QCoreApplication::instance()->thread();
        ax.setAttributeProvider(window, ax::attr::minimized,
                                [open, reads = m_reads, mainThread, passing]() -> AXResult {
                                    if (QThread::currentThread() != mainThread && ++*reads > passing)
                                        open.wait();
                                    return AXValue(false);
                                });
    }
    HeldReads(const HeldReads&) = delete;
    HeldReads& operator=(const HeldReads&) = delete;
    ~HeldReads() { open(); }

    int reads() const { return m_reads->load(); }
    void open()
    {
        if (!std::exchange(m_opened, true))
            m_gate->set_value();
    }

private:
    std::shared_ptr<std::promise<void>> m_gate = std::make_shared<std::promise<void>>();
    std::shared_ptr<std::atomic<int>> m_reads = std::make_shared<std::atomic<int>>(0);
    bool m_opened = false;
};

class NativeShieldControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_ax = SimulatedAccessibility::create();
        ASSERT_TRUE(m_ax->loadApplication(wecomFixture()).has_value());
        m_workspace.addApplication({kPid, bundleIdentifier(NativeIMApp::wecom)});
        m_workspace.setFrontmost(kPid);
        m_windows.setWindows({chatWindow()});
    }

    static WindowInfo chatWindow()
    {
        return WindowInfo{.ownerPid = kPid,
                          .bounds = QRectF(0, 0, 1200, 800),
                          .layer = 0,
                          .alpha = 1.0,
                          .windowId = kChatWindow,
                          .ownerName = QStringLiteral("WeCom")};
    }

    NativeShieldController& make()
    {
        ShieldSession& session = m_harness.make();
        NativeShieldControllerLayers layers{.accessibility = m_layer ? m_layer : std::shared_ptr<Accessibility>(m_ax),
                                            .workspace = &m_workspace,
                                            .windowList = &m_windows,
                                            .monitors = &m_monitors,
                                            .clock = &m_harness.m_clock,
                                            .log = &m_harness.m_logger,
                                            .appearance = m_appearance};
        if (m_watchWindows) {
            layers.windowState = [this](quint32 window) {
                ++m_windowStateAsks;
                return window == kChatWindow ? m_windowState : NativeWindowState{};
            };
        }
        if (m_tellWindowChanges) {
            layers.windowStateChanges = [this](std::function<void()> changed) { m_windowChanged = std::move(changed); };
        }
        if (m_withTile) {
            layers.compactPetTilePanel = [this](WexoraCompactPetTileModel&) {
                ++m_tilesMade;
                return std::make_unique<QWidget>();
            };
        }
        layers.orderAbove = [this](QWidget& panel, quint32 window, int level) {
            m_orders.append({&panel, window, level});
            panel.show();
        };
        m_controller = std::make_unique<NativeShieldController>(NativeIMApp::wecom, &session, std::move(layers));
        m_controller->onConversationChange = [this] { ++m_conversationChanges; };
        m_controller->onWindowDragVisibilityChange = [this](bool hidden) { m_dragVisibility.append(hidden); };
        return *m_controller;
    }

    void protect(const QString& title = kTitle)
    {
        m_harness.m_store.addChat(title, ProtectedChat::Kind::direct, ChatSource::wecom);
    }

    // One read, waited for.
    // Moves what lies below `element` by `by`, and the element itself unless `belowOnly`, as a layout does.
    void moveElements(const AXElement& element, QPointF by, bool belowOnly = false)
    {
        const std::optional<AXValue> at = axValue(element, ax::attr::position);
        if (!belowOnly && at && std::holds_alternative<QPointF>(*at))
            m_ax->setAttribute(element, ax::attr::position, AXValue(std::get<QPointF>(*at) + by));
        for (const AXElement& child : axElementsAttribute(element, ax::attr::children))
            moveElements(child, by);
    }

    void readNow()
    {
        m_controller->poll();
        ASSERT_TRUE(waitUntil([&] { return !m_controller->isReading(); }));
    }

    // A new conversation settles on its second read with the same messages; until then it is under a full cover.
    void readUntilSettled()
    {
        readNow();
        m_harness.m_clock.advanceSeconds(0.2);
        readNow();
    }

    std::vector<LogEvent> events(const QString& name) { return m_harness.events(name, QStringLiteral("native")); }

    QRectF expectedPanelFrame() const
    {
        return screenRectFromAX(*m_controller->lastSnapshot()->visibleFrame, primaryScreenHeight());
    }

    struct Order {
        QWidget* panel = nullptr;
        quint32 window = 0;
        int level = 0;
    };

    ScriptedHarness m_harness;
    std::shared_ptr<SimulatedAccessibility> m_ax;
    // In place of m_ax where set (a layer over it).
    std::shared_ptr<Accessibility> m_layer;
    Appearance* m_appearance = nullptr;
    SimulatedWorkspace m_workspace;
    SimulatedWindowList m_windows;
    SimulatedEventMonitors m_monitors;
    std::unique_ptr<NativeShieldController> m_controller;
    QList<Order> m_orders;
    int m_conversationChanges = 0;
    // The desktop's own view of the chat window, for the tick's window-state path.
    bool m_watchWindows = false;
    bool m_tellWindowChanges = false;
    std::function<void()> m_windowChanged;
    NativeWindowState m_windowState{.frame = QRectF(0, 0, 1200, 800)};
    int m_windowStateAsks = 0;
    bool m_withTile = false;
    int m_tilesMade = 0;
    QList<bool> m_dragVisibility;
};

// MARK: lifecycle

TEST_F(NativeShieldControllerTest, StartIsOnceAndStopUndoesItAndAStartAfterALogsAgain)
{
    NativeShieldController& c = make();
    EXPECT_FALSE(c.isStarted());
    EXPECT_EQ(c.probe(), NativeProbeState::stopped);
    c.start();
    c.start();
    EXPECT_TRUE(c.isStarted());
    EXPECT_EQ(c.probe(), NativeProbeState::searching);
    EXPECT_EQ(m_workspace.observerCount(), 1) << "a second start adds nothing";
    EXPECT_EQ(events(QStringLiteral("shieldStarted")).size(), 1u);

    c.stop();
    EXPECT_FALSE(c.isStarted());
    EXPECT_EQ(c.probe(), NativeProbeState::stopped);
    EXPECT_EQ(m_workspace.observerCount(), 0);
    c.start();
    EXPECT_EQ(events(QStringLiteral("shieldStarted")).size(), 2u);
    const auto probes = events(QStringLiteral("probe"));
    ASSERT_EQ(probes.size(), 3u);
    EXPECT_EQ(probes[0].fields.value(QStringLiteral("state")), QStringLiteral("searching"));
    EXPECT_EQ(probes[1].fields.value(QStringLiteral("state")), QStringLiteral("stopped"));
    EXPECT_EQ(probes[2].fields.value(QStringLiteral("state")), QStringLiteral("searching"));
}

TEST_F(NativeShieldControllerTest, AProtectedChatIsReadAndThePanelLiesOverItsMessageAreaWithTheThornFolded)
{
    protect();
    NativeShieldController& c = make();
    c.start();
    readUntilSettled();
    ASSERT_EQ(c.probe(), NativeProbeState::attached);
    ASSERT_TRUE(c.lastSnapshot());
    EXPECT_EQ(c.lastSnapshot()->title, kTitle);
    EXPECT_EQ(c.pid(), kPid);
    EXPECT_EQ(m_conversationChanges, 2) << "entering attached, then the first title";

    // The thorny texts need the engine's rewrite: pending first, softened once it answered.
    ASSERT_TRUE(waitUntil([&] {
        const auto& cards = c.model().layout().cards;
        return !cards.isEmpty() && std::ranges::all_of(cards, [](const NativeCard& card) {
            return card.kind == NativeCard::Kind::softened;
        });
    }));
    EXPECT_EQ(c.model().layout().cards.size(), 2) << "李四's and 王五's thorny lines";
    EXPECT_EQ(c.model().nudge(), QStringLiteral("我先看着，你按自己的节奏来。")) << "a new thorn, once per chat";
    // Turning the pet's speech off clears the line at once.
    c.model().callbacks().onSpeaks(false);
    EXPECT_FALSE(c.model().nudge().has_value());
    EXPECT_FALSE(m_harness.m_store.settings().wexoraSpeaks);
    EXPECT_EQ(c.model().shieldState(), NativeShieldState::protectedChat);
    ASSERT_NE(c.panel(), nullptr);
    EXPECT_TRUE(c.panel()->isVisible());
    EXPECT_EQ(c.panel()->frame(), expectedPanelFrame());
    EXPECT_TRUE(c.panel()->opaqueCover());
    EXPECT_FALSE(c.panel()->holes().isEmpty());
    std::optional<Order> panelOrder;
    for (const Order& order : std::as_const(m_orders)) {
        if (order.panel == c.panel())
            panelOrder = order;
    }
    ASSERT_TRUE(panelOrder);
    EXPECT_EQ(panelOrder->window, kChatWindow);
    EXPECT_EQ(panelOrder->level, 3) << "nothing of another process above the chat";

    // The read of a protected chat goes into the memory, one line per message with text.
    const QList<ContextLine> lines = c.memory().lines(kTitle);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(std::ranges::any_of(lines, [](const ContextLine& line) { return line.text == kThorny; }));
    EXPECT_TRUE(lines.first().id.startsWith(QStringLiteral("fp:")));

    const auto renders = events(QStringLiteral("render"));
    ASSERT_FALSE(renders.empty());
    EXPECT_EQ(renders.back().fields.value(QStringLiteral("state")), QStringLiteral("protected"));
    EXPECT_EQ(renders.back().fields.value(QStringLiteral("cards")), QStringLiteral("softened,softened"));

#ifdef WEXORA_OVERLAY_RENDER_DIR
    // The panel over a plain chat backdrop, to look at.
    QDir().mkpath(QStringLiteral(WEXORA_OVERLAY_RENDER_DIR));
    QImage image(c.panel()->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(235, 238, 245));
    c.panel()->render(&image);
    EXPECT_TRUE(image.save(QStringLiteral(WEXORA_OVERLAY_RENDER_DIR "/controller-wecom-protected.png")));
#endif
}

TEST_F(NativeShieldControllerTest, AnUnprotectedChatGetsAClearPanelAndNoMemory)
{
    NativeShieldController& c = make();
    c.start();
    readNow();
    ASSERT_EQ(c.probe(), NativeProbeState::attached);
    EXPECT_EQ(c.model().shieldState(), NativeShieldState::unprotected);
    EXPECT_EQ(c.model().status(), NativePetStatus::unprotected);
    EXPECT_TRUE(c.model().layout().cards.isEmpty());
    ASSERT_NE(c.panel(), nullptr);
    EXPECT_FALSE(c.panel()->opaqueCover());
    EXPECT_TRUE(c.memory().chats().isEmpty());
}

TEST_F(NativeShieldControllerTest, AClientThatIsNotRunningHidesEverythingAndAnUntrustedProcessReadsNothing)
{
    protect();
    NativeShieldController& c = make();
    c.start();
    readNow();
    ASSERT_TRUE(c.panel() && c.panel()->isVisible());

    m_ax->setTrusted(false);
    c.poll();
    EXPECT_EQ(c.probe(), NativeProbeState::noAccess);
    EXPECT_FALSE(c.panel()->isVisible());
    EXPECT_FALSE(c.isReading());
    EXPECT_EQ(events(QStringLiteral("probe")).back().level, LogLevel::warn);

    m_ax->setTrusted(true);
    m_workspace.terminate(kPid);
    c.poll();
    EXPECT_EQ(c.pid(), 0);
    EXPECT_EQ(c.model().shieldState(), NativeShieldState::hidden);
}

// MARK: reading

// Reads that find the window but no conversation: what the overlay does with the first failed reads.
TEST_F(NativeShieldControllerTest, UnreadableReadsKeepAProtectedChatCoveredAndShowTheUnreadableCoverFromTheFourth)
{
    struct Case {
        const char* name;
        bool protectedChat;
        bool paused;
        // After failed reads 1, 2, 3, 4, 5: the probe.
        std::array<NativeProbeState, 5> probes;
        bool unreadableCover;
    };
    using P = NativeProbeState;
    const Case cases[] = {
        {"protected", true, false, {P::attached, P::attached, P::attached, P::attached, P::attached}, true},
        {"unprotected", false, false, {P::noChat, P::noChat, P::noChat, P::noChat, P::noChat}, false},
        // Paused: the cover is not opaque, so nothing holds the chat.
        {"paused", true, true, {P::noChat, P::noChat, P::noChat, P::noChat, P::noChat}, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        TearDown();
        m_harness.m_store.setChats({});
        if (test.protectedChat)
            protect();
        m_harness.m_store.updateSettings([&](ShieldSettings& s) {
            if (test.paused)
                s.pausedUntil = m_harness.m_clock.now().addSecs(600);
            else
                s.pausedUntil.reset();
        });
        m_ax = SimulatedAccessibility::create();
        ASSERT_TRUE(m_ax->loadApplication(wecomFixture()).has_value());
        NativeShieldController& c = make();
        c.start();
        readNow();
        ASSERT_EQ(c.probe(), NativeProbeState::attached);
        const std::size_t unreadableBefore = events(QStringLiteral("unreadable")).size();

        // The message table goes: the window is still there, no conversation is.
        m_ax->kill(m_ax->element(QStringLiteral("wecom.table")));
        for (int read = 0; read < 5; ++read) {
            m_harness.m_clock.advanceSeconds(0.2);
            readNow();
            EXPECT_EQ(c.probe(), test.probes[read]) << "failed read " << read + 1;
            const bool cover = c.model().unreadable();
            EXPECT_EQ(cover, test.unreadableCover && read >= 3) << "failed read " << read + 1;
        }
        if (test.unreadableCover) {
            EXPECT_EQ(c.model().status(), NativePetStatus::unreadable);
            EXPECT_TRUE(c.panel()->isVisible());
            EXPECT_TRUE(c.panel()->opaqueCover());
            EXPECT_TRUE(c.panel()->holes().isEmpty()) << "the whole area covered";
            EXPECT_EQ(events(QStringLiteral("unreadable")).size(), unreadableBefore + 1) << "logged once";
        } else {
            EXPECT_EQ(c.model().shieldState(), NativeShieldState::hidden);
        }
    }
}

// Reads that find no conversation in a protected chat's window, still there and in front: only a header that
// answers another chat lets the panel go. A header that answers nothing (a tree too busy to answer) keeps the
// chat covered whole, with the unreadable cover from the fourth read, until the reads find the chat again.
TEST_F(NativeShieldControllerTest, ReadsFindingNoChatUncoverAProtectedChatOnlyWhenItsHeaderShowsAnother)
{
    struct Case {
        const char* name;
        bool headerAnswers; // with an unprotected chat's title
        // After failed reads 1 to 6: the panel shown (covering the whole area while shown).
        std::array<bool, 6> shown;
    };
    const Case cases[] = {
        {"header answers nothing", false, {true, true, true, true, true, true}},
        {"header shows another chat", true, {true, true, false, false, false, false}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        TearDown();
        m_harness.m_store.setChats({});
        protect();
        m_ax = SimulatedAccessibility::create();
        ASSERT_TRUE(m_ax->loadApplication(wecomFixture()).has_value());
        // Not started: a timed read of the controller's own between two of these would count as one more
        // failed read on a busy machine.
        NativeShieldController& c = make();
        readUntilSettled();
        ASSERT_TRUE(waitUntil([&] { return !c.model().layout().cards.isEmpty(); }));
        ASSERT_FALSE(c.panel()->holes().isEmpty());
        const AXElement title = m_ax->element(QStringLiteral("wecom.title"));
        const AXElement table = m_ax->element(QStringLiteral("wecom.table"));

        // The list stops answering, and the header answers nothing or another chat's name.
        m_ax->setAttributeError(table, ax::attr::role, AXError::cannotComplete);
        if (test.headerAnswers) {
            m_ax->setAttribute(title, ax::attr::value, AXValue(QStringLiteral("王五")));
        } else {
            m_ax->setAttributeError(title, ax::attr::value, AXError::cannotComplete);
            m_ax->setAttributeError(title, ax::attr::title, AXError::cannotComplete);
        }
        for (int read = 0; read < 6; ++read) {
            m_harness.m_clock.advanceSeconds(0.2);
            readNow();
            SCOPED_TRACE(::testing::Message() << "failed read " << read + 1);
            ASSERT_EQ(c.panel()->isVisible(), test.shown[read]);
            if (test.shown[read]) {
                EXPECT_TRUE(c.panel()->opaqueCover());
                EXPECT_TRUE(c.panel()->holes().isEmpty()) << "the whole area covered";
                EXPECT_EQ(c.probe(), NativeProbeState::attached);
                EXPECT_EQ(c.model().unreadable(), read >= 3);
            } else {
                EXPECT_EQ(c.probe(), NativeProbeState::noChat);
                EXPECT_EQ(c.model().shieldState(), NativeShieldState::hidden);
            }
        }
        if (test.headerAnswers)
            continue;
        // The tree answers again: the same chat, its cards back over the thorny messages.
        m_ax->setAttribute(table, ax::attr::role, AXValue(QString(ax::role::table)));
        m_ax->setAttribute(title, ax::attr::value, AXValue(kTitle));
        m_ax->removeAttribute(title, ax::attr::title);
        m_harness.m_clock.advanceSeconds(0.2);
        readNow();
        EXPECT_FALSE(c.model().unreadable());
        EXPECT_TRUE(c.panel()->isVisible());
        EXPECT_FALSE(c.panel()->holes().isEmpty());
        EXPECT_FALSE(c.model().layout().cards.isEmpty());
    }
}

TEST_F(NativeShieldControllerTest, ABurstOfNotificationsDuringOneReadMakesOneMoreReadAndTheTwoAfterIt)
{
    protect();
    // Not started: no timer touches the window while the requests are counted.
    NativeShieldController& c = make();
    readNow();
    readNow();
    const qint64 beforeOne = m_ax->requestCount();
    readNow();
    const qint64 oneRead = m_ax->requestCount() - beforeOne;
    ASSERT_GT(oneRead, 0);

    // A slow client: the read takes a while and notifications arrive meanwhile.
    m_ax->setDefaultLatency(0.001);
    const qint64 before = m_ax->requestCount();
    c.poll();
    ASSERT_TRUE(c.isReading());
    for (int i = 0; i < 5; ++i)
        c.accessibilityEvent();
    // One more read at once, then the two that find what the client laid out after telling (each may meet a
    // read still running); six reads would be one per notification.
    ASSERT_TRUE(waitUntil([&] { return !c.readsAfterEventPending() && !c.isReading(); }));
    const qint64 spent = m_ax->requestCount() - before;
    // A read may ask a request less than another (a record still fresh): more than two reads' worth shows the
    // reads after the burst ran.
    EXPECT_GT(spent, 2 * oneRead) << "the read, one more and those after the burst";
    EXPECT_LT(spent, 5 * oneRead) << "not one read per notification";
}

// A title change in the header must be seen on two ticks in a row; then the cover closes at once and
// 0.3 s later a protected new chat that has not settled is taken over.
TEST_F(NativeShieldControllerTest, ASwitchSeenInTheHeaderOnTwoTicksCoversAndThenTakesOver)
{
    protect();
    protect(QStringLiteral("王五"));
    NativeShieldController& c = make();
    c.start();
    readUntilSettled();
    ASSERT_TRUE(waitUntil([&] { return !c.model().layout().cards.isEmpty(); }));
    ASSERT_FALSE(c.panel()->holes().isEmpty());
    const AXElement title = m_ax->element(QStringLiteral("wecom.title"));

    // A flicker for one tick starts nothing.
    m_ax->setAttribute(title, ax::attr::value, AXValue(QStringLiteral("王五")));
    c.windowTick();
    m_ax->setAttribute(title, ax::attr::value, AXValue(kTitle));
    c.windowTick();
    EXPECT_FALSE(c.isReading());
    EXPECT_FALSE(c.panel()->holes().isEmpty());

    // Seen twice: covered at once and a read asked for.
    m_ax->setAttribute(title, ax::attr::value, AXValue(QStringLiteral("王五")));
    c.windowTick();
    EXPECT_FALSE(c.panel()->holes().isEmpty()) << "one tick is not enough";
    c.windowTick();
    EXPECT_TRUE(c.panel()->holes().isEmpty());
    EXPECT_TRUE(c.panel()->fills().isEmpty());
    EXPECT_TRUE(c.model().layout().cards.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !c.isReading(); }));
    // The read saw the new title but the settler waits for more reads: the takeover comes.
    c.confirmConversationSwitch(QStringLiteral("王五"));
    EXPECT_TRUE(c.model().takeover());
    EXPECT_EQ(c.model().status(), NativePetStatus::takeover);

    // Reads until the switch settles end the takeover.
    for (int i = 0; i < 6 && c.model().takeover(); ++i) {
        m_harness.m_clock.advanceSeconds(0.2);
        readNow();
    }
    EXPECT_FALSE(c.model().takeover());
    EXPECT_EQ(c.lastSnapshot()->title, QStringLiteral("王五"));
}

// MARK: decisions

TEST_F(NativeShieldControllerTest, DecisionsFollowTheOutcomeAndTheChatsState)
{
    struct Case {
        const char* name;
        std::function<void(ShieldSettings&)> settings;
        bool protectedChat;
        NativeShieldState state;
        NativePetStatus status;
        bool opaque;
        bool cards;
    };
    const Case cases[] = {
        {"protected", [](ShieldSettings&) {}, true, NativeShieldState::protectedChat, NativePetStatus::idle, true,
         true},
        {"paused", [this](ShieldSettings& s) { s.pausedUntil = m_harness.m_clock.now().addSecs(60); }, true,
         NativeShieldState::paused, NativePetStatus::paused, false, false},
        {"not protected", [](ShieldSettings&) {}, false, NativeShieldState::unprotected, NativePetStatus::unprotected,
         false, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        TearDown();
        m_harness.m_store.setChats({});
        m_harness.m_store.updateSettings([](ShieldSettings& s) { s.pausedUntil.reset(); });
        m_harness.m_store.updateSettings(test.settings);
        if (test.protectedChat)
            protect();
        NativeShieldController& c = make();
        c.start();
        readUntilSettled();
        ASSERT_TRUE(waitUntil([&] { return c.model().status() != NativePetStatus::processing; }));
        c.render();
        EXPECT_EQ(c.model().shieldState(), test.state);
        EXPECT_EQ(c.panel()->opaqueCover(), test.opaque);
        EXPECT_EQ(!c.model().layout().cards.isEmpty(), test.cards);
        if (test.cards) {
            // A softened thorn met for the first time: the thorn status in that render, idle later.
            EXPECT_TRUE(c.model().status() == NativePetStatus::idle || c.model().status() == NativePetStatus::thorn);
        } else {
            EXPECT_EQ(c.model().status(), test.status);
        }
    }
}

// A still chat is not rendered again read after read; what changes beside the read (the store,
// a pause running out, the desktop's colours) still shows on the next read.
TEST_F(NativeShieldControllerTest, WhatChangesBesideAStillChatShowsOnItsNextRead)
{
    ScriptedAppearance appearance;
    m_appearance = &appearance;
    struct Case {
        const char* name;
        std::function<void()> before; // ahead of the first read
        std::function<void()> change;
        std::function<void(const NativeShieldController&)> expect;
    };
    const Case cases[] = {
        {"paused from the settings", [] {},
         [this] {
             m_harness.m_store.updateSettings(
                 [this](ShieldSettings& s) { s.pausedUntil = m_harness.m_clock.now().addSecs(60); });
         },
         [](const NativeShieldController& c) {
             EXPECT_EQ(c.model().shieldState(), NativeShieldState::paused);
             EXPECT_FALSE(c.panel()->opaqueCover());
         }},
        // Nothing tells of a pause running out: the clock does.
        {"pause ran out",
         [this] {
             m_harness.m_store.updateSettings(
                 [this](ShieldSettings& s) { s.pausedUntil = m_harness.m_clock.now().addMSecs(500); });
         },
         [this] { m_harness.m_clock.advanceSeconds(0.3); },
         [](const NativeShieldController& c) {
             EXPECT_EQ(c.model().shieldState(), NativeShieldState::protectedChat);
             EXPECT_TRUE(c.panel()->opaqueCover());
         }},
        {"unprotected from the chats window", [] {},
         [this] { m_harness.m_store.removeChat(kTitle, ChatSource::wecom); },
         [](const NativeShieldController& c) {
             EXPECT_EQ(c.model().shieldState(), NativeShieldState::unprotected);
             EXPECT_TRUE(c.model().layout().cards.isEmpty());
             EXPECT_TRUE(c.memory().lines(kTitle).isEmpty());
         }},
        {"level set elsewhere", [] {},
         [this] {
             auto chat = m_harness.m_store.protectedChat(kTitle, ChatSource::wecom);
             ASSERT_TRUE(chat);
             chat->level = SoftenLevel::points;
             m_harness.m_store.updateChat(*chat);
         },
         [](const NativeShieldController& c) { EXPECT_EQ(c.model().level(), SoftenLevel::points); }},
        {"dark desktop", [] {}, [&appearance] { appearance.setColorScheme(ColorScheme::dark); },
         [](const NativeShieldController& c) {
             EXPECT_EQ(c.model().skin().id, Skin::native(true).id);
             EXPECT_EQ(c.panel()->coverColor(), QColor(30, 30, 30));
         }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        m_controller.reset();
        appearance.setColorScheme(ColorScheme::light);
        m_harness.m_store.setChats({});
        m_harness.m_store.updateSettings([](ShieldSettings& s) { s.pausedUntil.reset(); });
        test.before();
        protect();
        const auto layer = std::make_shared<StampedAccessibility>(m_ax, 7);
        m_layer = layer;
        NativeShieldController& c = make();
        c.start();
        readUntilSettled(); // a full read, then the first cached one, which dumps
        ASSERT_TRUE(waitUntil([&] { return c.model().status() != NativePetStatus::processing; }));
        const NativeShieldState before = c.model().shieldState();
        // Still: the next read is the last one handed out again, and the panel stays as it was.
        m_harness.m_clock.advanceSeconds(0.2);
        readNow();
        EXPECT_FALSE(layer->stampedRoots.isEmpty());
        ASSERT_NE(c.panel(), nullptr);
        EXPECT_TRUE(c.panel()->isVisible());
        EXPECT_EQ(c.model().shieldState(), before);

        test.change();
        m_harness.m_clock.advanceSeconds(0.2);
        readNow();
        test.expect(c);
    }
}

// The pet's success reaction follows softened messages met, once each: two already on screen are no news on
// the next render, a third one is.
TEST_F(NativeShieldControllerTest, EachSoftenedMessageRaisesThePetsSuccessRevisionOnce)
{
    protect();
    NativeShieldController& c = make();
    c.start();
    readUntilSettled();
    const auto softened = [&](qsizetype count) {
        return waitUntil([&] {
            const auto& cards = c.model().layout().cards;
            return cards.size() == count && std::ranges::all_of(cards, [](const NativeCard& card) {
                       return card.kind == NativeCard::Kind::softened;
                   });
        });
    };
    ASSERT_TRUE(softened(2));
    ASSERT_TRUE(c.petContext());
    EXPECT_EQ(c.petContext()->successRevision, 2);
    c.render();
    c.render();
    EXPECT_EQ(c.petContext()->successRevision, 2);

    m_ax->setAttribute(m_ax->element(QStringLiteral("wecom.bubble1")), ax::attr::value,
                       AXValue(QStringLiteral("这又是什么破方案？？后天上午10点前重新发我")));
    m_harness.m_clock.advanceSeconds(0.2);
    readNow();
    ASSERT_TRUE(softened(3));
    c.render();
    EXPECT_EQ(c.petContext()->successRevision, 3);
}

TEST_F(NativeShieldControllerTest, APeekRevealsEveryCopyOfTheMessageAndFoldingBringsTheCardBack)
{
    protect();
    NativeShieldController& c = make();
    c.start();
    readUntilSettled();
    ASSERT_TRUE(waitUntil([&] {
        const auto& cards = c.model().layout().cards;
        return cards.size() == 2 && cards[0].kind == NativeCard::Kind::softened;
    }));
    const QString id = c.model().layout().cards[0].id;
    c.model().peek(id);
    EXPECT_EQ(c.model().layout().cards.size(), 1);
    ASSERT_EQ(c.model().layout().reveals.size(), 1);
    EXPECT_EQ(c.model().layout().reveals[0].id, id);
    EXPECT_EQ(events(QStringLiteral("peek")).size(), 1u);

    // The automatic fold-back after the user's minutes.
    m_harness.m_store.updateSettings([](ShieldSettings& s) { s.autoFoldMinutes = 1; });
    m_harness.m_clock.advanceSeconds(59);
    c.autoFoldRevealed();
    EXPECT_EQ(c.model().layout().reveals.size(), 1);
    m_harness.m_clock.advanceSeconds(1);
    c.autoFoldRevealed();
    EXPECT_TRUE(c.model().layout().reveals.isEmpty());
    EXPECT_EQ(c.model().layout().cards.size(), 2);
}

// With the model service down, the thorny message shows the notice and the service is probed with the same
// names as the model request: the chat title and the sender, so masking hides the sender's name too.
TEST_F(NativeShieldControllerTest, TheServiceDownProbeMasksTheSenderAsTheModelRequestDoes)
{
    LoopbackHttpServer server;
    QNetworkAccessManager network;
    server.respond("POST", "/v1/llm/complete", ScriptedResponse::json(503, "{}"));
    BackendClient client(server.baseUrl(), &network,
                         SessionTokens{QStringLiteral("u1"), QStringLiteral("access"), QStringLiteral("refresh")},
                         QStringLiteral("1.0"), BackendClient::TokensChanged{}, BackendClient::UpgradeRequired{});
    m_harness.m_account.relay = std::make_shared<RelayBackend>(&client, QByteArray(32, 's'), 5000ms);
    m_harness.m_account.secret = QStringLiteral("c2VjcmV0c2VjcmV0c2VjcmV0c2VjcmV0c2VjcmV0MTI=");
    m_harness.m_account.setUserId(QStringLiteral("u1"));
    m_harness.m_store.updateSettings([](ShieldSettings& s) {
        s.llmEnabled = true;
        s.llmConsentAt = QDateTime::currentDateTimeUtc();
        s.maskNames = true;
    });
    // 王五's line is the only thorny one, so the service probe is made with it.
    m_ax = SimulatedAccessibility::create();
    ASSERT_TRUE(m_ax->loadApplication(wecomFixture(false)).has_value());
    protect();
    NativeShieldController& c = make();
    ASSERT_TRUE(m_harness.m_session->engine().service()->judgesAllMessages());
    c.start();
    readUntilSettled();

    const auto messages = [&] {
        QStringList sent;
        for (const RecordedRequest& request : server.requestsTo("POST", "/v1/llm/complete")) {
            const QJsonObject body = QJsonDocument::fromJson(request.body).object();
            sent.append(QJsonDocument::fromJson(body.value(QStringLiteral("user")).toString().toUtf8())
                            .object()
                            .value(QStringLiteral("message"))
                            .toString());
        }
        return sent;
    };
    const auto namingRequests = [&] {
        return std::ranges::count_if(messages(), [](const QString& m) {
            return m.contains(QStringLiteral("破方案")) && m.contains(QStringLiteral("明天下午")) &&
                   m.size() > kThorny.size();
        });
    };
    // The model request fails, the next render shows the notice and probes the service.
    ASSERT_TRUE(waitUntil([&] { return c.model().status() == NativePetStatus::serviceDown; }, 10s));
    ASSERT_TRUE(waitUntil([&] { return namingRequests() >= 2; }, 10s)) << messages().join(u'\n').toStdString();
    for (const QString& message : messages())
        EXPECT_FALSE(message.contains(QStringLiteral("王五"))) << message.toStdString();
    // The notice comes with the render after the failure, which a loaded machine may not have reached yet.
    const auto notice = [&] {
        return std::ranges::any_of(c.model().layout().cards, [](const NativeCard& card) {
            return card.kind == NativeCard::Kind::notice && card.text == QStringLiteral("消息正在处理，稍后补上。");
        });
    };
    EXPECT_TRUE(waitUntil(notice, 10s));
}

// Texts a chat can hold that the shield must survive: at worst a message shows or a card is hidden.
TEST_F(NativeShieldControllerTest, OverlongAndBlankMessagesNeverBreakTheRender)
{
    struct Case {
        const char* name;
        QString text;        // in place of 李四's thorny line
        bool foldedAsBefore; // the line is still folded
    };
    const QString overlong = kThorny + QString(6500, QChar(u'啊'));
    const Case cases[] = {
        {"over 6,000 characters", overlong, true},
        {"object replacement and blanks only", QStringLiteral("\ufffc  \ufffc"), false},
        {"blank", QStringLiteral("   "), false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        TearDown();
        m_harness.m_store.setChats({});
        protect();
        QFile file(fixturePath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QString json = QString::fromUtf8(file.readAll());
        json.replace(QStringLiteral("你这个方案到底\\n有没有想清楚？"), test.text);
        json.replace(QStringLiteral("附件在这里￼"), kNamingThorny);
        m_ax = SimulatedAccessibility::create();
        ASSERT_TRUE(m_ax->loadApplication(QJsonDocument::fromJson(json.toUtf8()).object()).has_value());
        NativeShieldController& c = make();
        readUntilSettled();
        ASSERT_EQ(c.probe(), NativeProbeState::attached);
        ASSERT_TRUE(waitUntil([&] { return c.model().status() != NativePetStatus::processing; }));
        EXPECT_EQ(c.model().shieldState(), NativeShieldState::protectedChat);
        EXPECT_TRUE(c.panel()->isVisible());
        const auto& cards = c.model().layout().cards;
        EXPECT_EQ(cards.size(), test.foldedAsBefore ? 2 : 1) << "王五's line is folded in every case";
    }
}

TEST_F(NativeShieldControllerTest, TheTileAndTheRantEntrySitOverAProtectedChatAndStepAsideForAnOccluder)
{
    m_withTile = true;
    protect();
    NativeShieldController& c = make();
    c.setCompactPetVisible(true);
    readUntilSettled();
    ASSERT_TRUE(c.panel()->isVisible());
    ASSERT_EQ(m_tilesMade, 1);
    ASSERT_TRUE(c.compactPetFrame());
    EXPECT_EQ(*c.compactPetFrame(), compactPetTileFrame(*c.panel()->frame()));
    EXPECT_TRUE(c.compactPetPanel()->isVisible());
    ASSERT_NE(c.rantEntryPanel(), nullptr);
    EXPECT_TRUE(c.rantEntryPanel()->isVisible());

    // A window over the top-right corner of the chat: the tile and the entry are not drawn over it.
    const QRectF panel = *c.panel()->frame();
    const double height = primaryScreenHeight();
    const QRectF corner(panel.right() - 300, height - panel.bottom(), 300, 120);
    m_windows.setWindows(
        {WindowInfo{.ownerPid = 999, .bounds = corner, .windowId = 5, .ownerName = QStringLiteral("firefox")},
         chatWindow()});
    c.refreshStacking();
    EXPECT_TRUE(c.panel()->isVisible());
    EXPECT_FALSE(c.compactPetPanel()->isVisible());
    EXPECT_FALSE(c.rantEntryPanel()->isVisible());

    // The chat no longer protected: no rant entry, and the memory forgets it at the next settled read.
    m_windows.setWindows({chatWindow()});
    ASSERT_FALSE(c.memory().lines(kTitle).isEmpty());
    m_harness.m_store.removeChat(kTitle, ChatSource::wecom);
    m_harness.m_clock.advanceSeconds(0.2);
    readNow();
    EXPECT_EQ(c.model().shieldState(), NativeShieldState::unprotected);
    EXPECT_FALSE(c.rantEntryPanel()->isVisible());
    EXPECT_TRUE(c.memory().lines(kTitle).isEmpty());
}

// The actions of the cards and the panel's menu with the protected chat in front: each changes what it says and
// the panel shows the result at once.
TEST_F(NativeShieldControllerTest, TheCardAndMenuActionsChangeTheChatInFrontAndShowAtOnce)
{
    struct Case {
        const char* name;
        bool protectedBefore = true;
        std::function<void(NativeShieldController&)> act;
        std::function<void(NativeShieldController&, ShieldStore&)> expect;
    };
    const auto cards = [](NativeShieldController& c) { return c.model().layout().cards.size(); };
    const std::vector<Case> cases{
        {"protect", false, [](NativeShieldController& c) { c.model().callbacks().onProtect(); },
         [](NativeShieldController& c, ShieldStore& store) {
             EXPECT_TRUE(store.isProtected(kTitle, ChatSource::wecom));
             EXPECT_EQ(c.model().shieldState(), NativeShieldState::protectedChat);
         }},
        {"unprotect", true, [](NativeShieldController& c) { c.model().callbacks().onUnprotect(); },
         [](NativeShieldController& c, ShieldStore& store) {
             EXPECT_FALSE(store.isProtected(kTitle, ChatSource::wecom));
             EXPECT_EQ(c.model().shieldState(), NativeShieldState::unprotected);
             EXPECT_TRUE(c.model().layout().cards.isEmpty());
         }},
        {"pause for an hour", true, [](NativeShieldController& c) { c.model().callbacks().onPause(); },
         [](NativeShieldController& c, ShieldStore& store) {
             ASSERT_TRUE(store.settings().pausedUntil);
             EXPECT_EQ(c.model().shieldState(), NativeShieldState::paused);
             EXPECT_TRUE(c.model().layout().cards.isEmpty());
         }},
        {"resume", true,
         [](NativeShieldController& c) {
             c.model().callbacks().onPause();
             c.model().callbacks().onResume();
         },
         [this, &cards](NativeShieldController& c, ShieldStore& store) {
             const std::optional<QDateTime>& until = store.settings().pausedUntil;
             EXPECT_FALSE(until && *until > m_harness.m_clock.now());
             EXPECT_EQ(c.model().shieldState(), NativeShieldState::protectedChat);
             EXPECT_EQ(cards(c), 2);
         }},
        {"soften level", true, [](NativeShieldController& c) { c.model().callbacks().onLevel(SoftenLevel::points); },
         [](NativeShieldController& c, ShieldStore& store) {
             EXPECT_EQ(store.protectedChat(kTitle, ChatSource::wecom)->level, SoftenLevel::points);
             EXPECT_EQ(c.model().level(), SoftenLevel::points);
         }},
        {"pause while presenting", true,
         [](NativeShieldController& c) { c.model().callbacks().onPresentationPause(true); },
         [](NativeShieldController& c, ShieldStore& store) {
             EXPECT_TRUE(store.protectedChat(kTitle, ChatSource::wecom)->pauseWhilePresenting);
             EXPECT_EQ(c.model().shieldState(), NativeShieldState::presentationPaused);
             EXPECT_TRUE(c.model().pauseWhilePresenting());
         }},
        {"cool check off", true, [](NativeShieldController& c) { c.model().callbacks().onCoolCheck(false); },
         [](NativeShieldController& c, ShieldStore& store) {
             EXPECT_FALSE(store.settings().coolCheck);
             EXPECT_FALSE(c.model().coolCheck());
         }},
        {"合上 after a peek", true,
         [](NativeShieldController& c) {
             const QString id = c.model().layout().cards.front().id;
             c.model().callbacks().onPeek(id);
             ASSERT_FALSE(c.model().layout().reveals.isEmpty());
             c.model().callbacks().onFold(c.model().layout().reveals.front().id);
         },
         [&cards](NativeShieldController& c, ShieldStore&) {
             EXPECT_TRUE(c.model().layout().reveals.isEmpty());
             EXPECT_EQ(cards(c), 2);
         }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        m_harness.m_store.removeChat(kTitle, ChatSource::wecom);
        m_harness.m_store.updateSettings([](ShieldSettings& settings) {
            settings.pausedUntil.reset();
            settings.coolCheck = true;
        });
        if (test.protectedBefore)
            protect();
        m_controller.reset();
        NativeShieldController& c = make();
        c.start();
        readUntilSettled();
        if (test.protectedBefore) {
            ASSERT_TRUE(waitUntil([&] {
                return cards(c) == 2 && std::ranges::all_of(c.model().layout().cards, [](const NativeCard& card) {
                           return card.kind == NativeCard::Kind::softened;
                       });
            }));
        }
        test.act(c);
        test.expect(c, m_harness.m_store);
        EXPECT_TRUE(c.panel()->isVisible());
        c.stop();
    }
}

// MARK: window tracking

TEST_F(NativeShieldControllerTest, ADragHidesThePanelsAndTheFirstReadInsideTheNewFrameAfterTheSettleBringsThemBack)
{
    protect();
    NativeShieldController& c = make();
    c.start();
    readNow();
    ASSERT_TRUE(c.panel()->isVisible());

    // A read under way when the drag starts is dropped.
    m_harness.m_clock.advanceSeconds(1);
    c.poll();
    m_monitors.setPressedButtons(Qt::LeftButton);
    c.windowDragStarted();
    c.windowDragStarted();
    EXPECT_FALSE(c.panel()->isVisible());
    EXPECT_EQ(m_dragVisibility, QList<bool>{true});
    EXPECT_EQ(events(QStringLiteral("windowDragOverlaysHidden")).size(), 1u);
    ASSERT_TRUE(waitUntil([&] { return !c.isReading(); }));
    EXPECT_FALSE(c.panel()->isVisible()) << "the read from before the drag is dropped";

    // The window moves 100 to the right while held; the mouse-up is missed by the monitor.
    const AXElement window = m_ax->element(QStringLiteral("wecom.window"));
    m_ax->setAttribute(window, ax::attr::position, AXValue(QPointF(100, 0)));
    WindowInfo moved = chatWindow();
    moved.bounds.moveLeft(100);
    m_windows.setWindows({moved});
    c.windowTick();
    EXPECT_EQ(c.windowDragPhase().kind, NativeShieldController::WindowDragPhase::Kind::moving);
    m_monitors.setPressedButtons({});
    c.windowTick();
    EXPECT_EQ(c.windowDragPhase().kind, NativeShieldController::WindowDragPhase::Kind::settling);
    c.poll();
    EXPECT_FALSE(c.isReading()) << "no read before the settle time";

    m_harness.m_clock.advanceSeconds(0.08);
    c.readTick();
    ASSERT_TRUE(waitUntil([&] { return !c.isReading(); }));
    EXPECT_EQ(c.windowDragPhase().kind, NativeShieldController::WindowDragPhase::Kind::idle);
    EXPECT_EQ(m_dragVisibility, (QList<bool>{true, false}));
    EXPECT_EQ(events(QStringLiteral("windowDragFrameRefreshed")).size(), 1u);
    EXPECT_TRUE(c.panel()->isVisible());
}

TEST_F(NativeShieldControllerTest, AMoveByOtherMeansIsFollowedOnTheNextTickWithoutHiding)
{
    protect();
    NativeShieldController& c = make();
    c.start();
    readNow();
    const QRectF before = *c.panel()->frame();
    const AXElement window = m_ax->element(QStringLiteral("wecom.window"));
    m_ax->setAttribute(window, ax::attr::position, AXValue(QPointF(30, 20)));
    c.windowTick();
    EXPECT_TRUE(c.panel()->isVisible());
    EXPECT_EQ(*c.panel()->frame(), before.translated(30, -20)) << "screen frames grow upwards";
    EXPECT_EQ(c.windowFrame(), QRectF(30, 20, 1200, 800));
    EXPECT_TRUE(events(QStringLiteral("windowDragOverlaysHidden")).empty());
}

// A move larger than the smoothing lets through at once: the read after it keeps the panel where the window went
// (it used to put it back where the window was until three reads agreed).
TEST_F(NativeShieldControllerTest, AFarMoveIsKeptByTheReadsAfterIt)
{
    m_watchWindows = true;
    protect();
    NativeShieldController& c = make();
    c.start();
    readUntilSettled();
    c.refreshStacking(); // finds the window by number
    c.windowTick();
    const QRectF before = *c.panel()->frame();
    // The window and everything in it move, as a window manager moves them.
    // The window server tells of the move first; a read while the tree still shows the old place is not taken.
    m_windowState.frame = QRectF(150, 60, 1200, 800);
    c.windowTick();
    const QRectF moved = before.translated(150, -60);
    EXPECT_EQ(*c.panel()->frame(), moved);
    ASSERT_TRUE(waitUntil([&] { return !c.isReading(); }));
    readNow();
    EXPECT_EQ(*c.panel()->frame(), moved) << "a read that lags the move";
    // A loaded machine's tree may lag for over a second, read after read.
    m_harness.m_clock.advanceSeconds(0.9);
    for (int read = 0; read < 4; ++read) {
        m_harness.m_clock.advanceSeconds(0.2);
        readNow();
        c.render();
        EXPECT_EQ(*c.panel()->frame(), moved) << "a read that still lags the move, read " << read;
    }
    moveElements(m_ax->element(QStringLiteral("wecom.window")), QPointF(150, 60));
    EXPECT_EQ(*c.panel()->frame(), moved);
    for (int read = 0; read < 3; ++read) {
        m_harness.m_clock.advanceSeconds(0.2);
        readNow();
        EXPECT_EQ(*c.panel()->frame(), moved) << "read " << read;
        c.render();
        EXPECT_EQ(*c.panel()->frame(), moved) << "render after read " << read;
    }
}

// The window's element may have its new place before what lies in it (a page's elements follow once the page is
// told of the move: Chromium's, most of a second later on a loaded machine). A read with the window moved and the
// message area where it lay would lay the cards out where the bubbles were; the holes stay over the clean rows.
TEST_F(NativeShieldControllerTest, AReadWhoseMessagesLagTheWindowsMoveLeavesTheCardsOverTheBubbles)
{
    m_watchWindows = true;
    protect();
    NativeShieldController& c = make();
    c.start();
    readUntilSettled();
    ASSERT_TRUE(waitUntil([&] { return !c.model().layout().cards.isEmpty(); }));
    c.refreshStacking(); // finds the window by number
    c.windowTick();
    const auto holes = c.panel()->holes();
    ASSERT_FALSE(holes.isEmpty());
    const QRectF moved = c.panel()->frame()->translated(150, -60);

    m_windowState.frame = QRectF(150, 60, 1200, 800);
    c.windowTick();
    ASSERT_EQ(*c.panel()->frame(), moved);
    ASSERT_TRUE(waitUntil([&] { return !c.isReading(); }));
    const AXElement window = m_ax->element(QStringLiteral("wecom.window"));
    m_ax->setAttribute(window, ax::attr::position, AXValue(QPointF(150, 60)));
    for (int read = 0; read < 3; ++read) {
        m_harness.m_clock.advanceSeconds(0.2);
        readNow();
        c.render();
        EXPECT_EQ(*c.panel()->frame(), moved) << "read " << read;
        EXPECT_EQ(c.panel()->holes(), holes) << "read " << read;
    }
    // The page has its new place: its reads are laid out, the holes where they were in the panel.
    moveElements(window, QPointF(150, 60), true);
    for (int read = 0; read < 2; ++read) {
        m_harness.m_clock.advanceSeconds(0.2);
        readNow();
        c.render();
        EXPECT_EQ(*c.panel()->frame(), moved) << "read " << read;
        EXPECT_EQ(c.panel()->holes(), holes) << "read " << read;
    }
}

// Minimised and brought back: the protected chat's area is covered opaque as the client is activated, before a
// read of the restored window was laid out.
TEST_F(NativeShieldControllerTest, AProtectedChatComingBackIsCoveredBeforeItsFirstRead)
{
    protect();
    NativeShieldController& c = make();
    c.start();
    readUntilSettled();
    ASSERT_TRUE(c.panel()->isVisible());
    const QRectF frame = *c.panel()->frame();
    m_workspace.announceHide(kPid);
    ASSERT_FALSE(c.panel()->isVisible());

    m_workspace.announceActivation(kPid);
    EXPECT_TRUE(c.isReading()) << "read at once, not at the next poll";
    EXPECT_TRUE(c.panel()->isVisible());
    EXPECT_EQ(*c.panel()->frame(), frame);
    EXPECT_TRUE(c.panel()->opaqueCover());
    EXPECT_TRUE(c.panel()->holes().isEmpty()) << "nothing shows through before the read";
    ASSERT_TRUE(waitUntil([&] { return !c.isReading(); }));
    m_harness.m_clock.advanceSeconds(0.2);
    readNow();
    EXPECT_FALSE(c.panel()->holes().isEmpty()) << "the read lays the cards and holes";

    // An unprotected chat put away and brought back is not covered ahead of its read.
    m_harness.m_store.removeChat(kTitle, ChatSource::wecom);
    m_harness.m_clock.advanceSeconds(0.2);
    readNow();
    m_workspace.announceHide(kPid);
    m_workspace.announceActivation(kPid);
    EXPECT_FALSE(c.panel()->isVisible());
    ASSERT_TRUE(waitUntil([&] { return !c.isReading(); }));
}

// A chat coming back keeps its opaque cover while its tree, built anew, answers no conversation or places a
// message outside the window, and opens it only on the second of two reads that agree.
TEST_F(NativeShieldControllerTest, AChatComingBackStaysCoveredUntilTwoReadsAgreeWithinItsWindow)
{
    protect();
    NativeShieldController& c = make();
    c.start();
    readUntilSettled();
    ASSERT_FALSE(c.panel()->holes().isEmpty());
    const AXElement table = m_ax->element(QStringLiteral("wecom.table"));
    const AXElement area = m_ax->element(QStringLiteral("wecom.scroll"));
    const AXValue place = *axValue(area, ax::attr::position);
    const AXValue role = *axValue(table, ax::attr::role);
    // A tree being built anew: the message list is not there yet.
    m_ax->setAttribute(table, ax::attr::role, AXValue(QStringLiteral("AXGroup")));
    m_workspace.announceHide(kPid);
    m_workspace.announceActivation(kPid);
    const auto covered = [&] {
        return c.panel()->isVisible() && c.panel()->opaqueCover() && c.panel()->holes().isEmpty();
    };
    ASSERT_TRUE(waitUntil([&] { return !c.isReading(); }));
    for (int read = 0; read < 6; ++read) {
        m_harness.m_clock.advanceSeconds(0.05);
        readNow();
        EXPECT_TRUE(covered()) << "a read finding no conversation, " << read;
    }

    // The conversation is back but placed far outside the window: never laid out.
    m_ax->setAttribute(table, ax::attr::role, role);
    m_ax->setAttribute(area, ax::attr::position, AXValue(QPointF(5000, 5000)));
    for (int read = 0; read < 3; ++read) {
        m_harness.m_clock.advanceSeconds(0.05);
        readNow();
        EXPECT_TRUE(covered()) << "a misplaced read, " << read;
    }
    m_ax->setAttribute(area, ax::attr::position, place);
    m_harness.m_clock.advanceSeconds(0.05);
    readNow();
    m_harness.m_clock.advanceSeconds(0.05);
    readNow();
    EXPECT_FALSE(c.panel()->holes().isEmpty()) << "two reads agree: the cards and holes are laid";

    // The doubt runs out: a chat that never reads back is no longer covered.
    m_workspace.announceHide(kPid);
    m_ax->setAttribute(table, ax::attr::role, AXValue(QStringLiteral("AXGroup")));
    m_workspace.announceActivation(kPid);
    ASSERT_TRUE(waitUntil([&] { return !c.isReading(); }));
    ASSERT_TRUE(covered());
    m_harness.m_clock.advanceSeconds(3);
    for (int read = 0; read < 3; ++read)
        readNow();
    EXPECT_FALSE(c.panel()->isVisible());
}

// A row added to or taken from the message list moves the rows before any read can show where: the list's own
// event covers the message area at once, until reads started after it are laid out. Typing in the composer (its
// value and children change as well) and the list's other events never cover.
TEST_F(NativeShieldControllerTest, TheMessageListChangingCoversTheAreaUntilItsReadIsLaidButTypingNeverDoes)
{
    protect();
    NativeShieldController& c = make();
    c.start();
    readUntilSettled();
    ASSERT_TRUE(c.panel()->isVisible());
    ASSERT_FALSE(c.panel()->holes().isEmpty()) << "the clean rows show through";
    const AXElement window = m_ax->element(QStringLiteral("wecom.window"));
    const AXElement table = m_ax->element(QStringLiteral("wecom.table"));
    const AXElement composer = m_ax->element(QStringLiteral("wecom.composer"));
    const AXElement composerArea = m_ax->element(QStringLiteral("wecom.composerArea"));
    const QString created = ax::notification::created;
    const QString destroyed = ax::notification::uiElementDestroyed;
    const QString valueChanged = ax::notification::valueChanged;
    const auto covered = [&] { return c.panel()->isVisible() && c.panel()->holes().isEmpty(); };
    struct Case {
        const char* name;
        AXElement source;
        QString notification;
        bool covers;
    };
    const std::vector<Case> cases{
        {"a key typed in the composer", composer, valueChanged, false},
        {"the composer's text grows a line", composer, created, false},
        {"the composer area's children change", composerArea, created, false},
        {"a text of the list changes", table, valueChanged, false},
        {"a row added to the list", table, created, true},
        {"a row taken from the list", table, destroyed, true},
    };
    for (const Case& test : cases) {
        // The read the event starts is held, so what shows meanwhile is the event's own doing.
        HeldReads held(*m_ax, window, 0);
        m_ax->postNotification(test.source, test.notification);
        ASSERT_TRUE(waitUntil([&] { return c.isReading() && held.reads() > 0; })) << test.name;
        // Covered whole: the panel's opaque cover without a hole.
        EXPECT_EQ(c.panel()->holes().isEmpty(), test.covers) << test.name;
        EXPECT_TRUE(c.panel()->opaqueCover()) << test.name;
        EXPECT_TRUE(c.panel()->isVisible()) << test.name;
        held.open();
        ASSERT_TRUE(waitUntil([&] { return !c.isReading() && !c.readsAfterEventPending(); })) << test.name;
        m_ax->setAttributeProvider(window, ax::attr::minimized, nullptr);
        EXPECT_FALSE(c.panel()->holes().isEmpty()) << test.name << ": the read laid out opens the cover";
        EXPECT_FALSE(c.model().layout().cards.isEmpty()) << test.name;
    }

    // A tree that goes on answering a new row at the last row's place leaves the cover on only for a while.
    const QList<AXElement> rows = axElementsAttribute(table, ax::attr::children);
    ASSERT_GE(rows.size(), 2);
    const auto top = [&](const AXElement& row) { return std::get<QPointF>(*axValue(row, ax::attr::position)).y(); };
    const double onto = top(rows[rows.size() - 2]) - top(rows.last());
    moveElements(rows.last(), QPointF(0, onto));
    // The event reaches the controller on a later turn: its cover's log tells it came.
    const size_t coversBefore = events(QStringLiteral("coveredOnListChange")).size();
    m_ax->postNotification(table, created);
    ASSERT_TRUE(waitUntil([&] {
        return events(QStringLiteral("coveredOnListChange")).size() > coversBefore && !c.isReading() &&
               !c.readsAfterEventPending();
    }));
    EXPECT_TRUE(covered());
    m_harness.m_clock.advanceSeconds(0.5);
    readNow();
    readNow();
    EXPECT_TRUE(covered()) << "reads agreeing on a row laid over another, within the doubt";
    m_harness.m_clock.advanceSeconds(0.6);
    readNow();
    EXPECT_FALSE(c.panel()->holes().isEmpty()) << "the doubt ran out: laid out as read";
    EXPECT_FALSE(c.model().layout().cards.isEmpty());
    EXPECT_EQ(events(QStringLiteral("listChangeLaidOut")).back().fields.value(QStringLiteral("agreed")),
              QStringLiteral("false"));
}

// The fixture with the message list's rows held by a content element of the list (as Qt's scroll area holds its
// widget's), named "wecom.rows".
QJsonObject withRowsHeldInTheList(QJsonObject node)
{
    QJsonArray children = node.value(QStringLiteral("children")).toArray();
    if (node.value(QStringLiteral("name")).toString() == QStringLiteral("wecom.table")) {
        QJsonObject holder{{QStringLiteral("role"), QStringLiteral("AXGroup")},
                           {QStringLiteral("name"), QStringLiteral("wecom.rows")},
                           {QStringLiteral("frame"), node.value(QStringLiteral("frame"))},
                           {QStringLiteral("children"), children}};
        node.insert(QStringLiteral("children"), QJsonArray{holder});
        return node;
    }
    for (qsizetype i = 0; i < children.size(); ++i)
        children[i] = withRowsHeldInTheList(children[i].toObject());
    if (!children.isEmpty())
        node.insert(QStringLiteral("children"), children);
    if (node.contains(QStringLiteral("app")))
        node.insert(QStringLiteral("app"), withRowsHeldInTheList(node.value(QStringLiteral("app")).toObject()));
    return node;
}

// A list whose rows lie in a content element of its own (a toolkit's scroll area): a message added there or taken
// from there is the list's change and covers the area at once; a row's own content changing is not.
TEST_F(NativeShieldControllerTest, ARowAddedWhereTheListHoldsItsRowsCoversTheArea)
{
    m_ax = SimulatedAccessibility::create();
    ASSERT_TRUE(m_ax->loadApplication(withRowsHeldInTheList(wecomFixture())).has_value());
    protect();
    NativeShieldController& c = make();
    c.start();
    readUntilSettled();
    ASSERT_TRUE(c.panel()->isVisible());
    ASSERT_FALSE(c.panel()->holes().isEmpty()) << "the clean rows show through";
    const AXElement window = m_ax->element(QStringLiteral("wecom.window"));
    const AXElement rows = m_ax->element(QStringLiteral("wecom.rows"));
    const QList<AXElement> rowList = axElementsAttribute(rows, ax::attr::children);
    ASSERT_FALSE(rowList.isEmpty()) << "the rows lie in the holder";
    struct Case {
        const char* name;
        AXElement source;
        QString notification;
        bool covers;
    };
    const std::vector<Case> cases{
        {"a row's own content changes", rowList.first(), ax::notification::created, false},
        {"a row added where the list holds its rows", rows, ax::notification::created, true},
        {"a row taken from there", rows, ax::notification::uiElementDestroyed, true},
    };
    for (const Case& test : cases) {
        HeldReads held(*m_ax, window, 0);
        m_ax->postNotification(test.source, test.notification);
        ASSERT_TRUE(waitUntil([&] { return c.isReading() && held.reads() > 0; })) << test.name;
        EXPECT_EQ(c.panel()->holes().isEmpty(), test.covers) << test.name;
        EXPECT_TRUE(c.panel()->isVisible()) << test.name;
        held.open();
        ASSERT_TRUE(waitUntil([&] { return !c.isReading() && !c.readsAfterEventPending(); })) << test.name;
        m_ax->setAttributeProvider(window, ax::attr::minimized, nullptr);
        EXPECT_FALSE(c.panel()->holes().isEmpty()) << test.name << ": the read laid out opens the cover";
    }
}

// A row comes while the rows' new places are on their way: a read with a row at another's place (a tree that has
// the row but not yet the places) or one that the next read does not agree with is not laid out, and a second
// event asks for two reads started after it.
TEST_F(NativeShieldControllerTest, AListChangeIsLaidOutOnlyWhenTwoReadsAfterItsLastEventAgree)
{
    protect();
    NativeShieldController& c = make();
    c.start();
    readUntilSettled();
    ASSERT_FALSE(c.panel()->holes().isEmpty());
    const AXElement table = m_ax->element(QStringLiteral("wecom.table"));
    const auto covered = [&] { return c.panel()->isVisible() && c.panel()->holes().isEmpty(); };
    const auto settled = [&] { return waitUntil([&] { return !c.isReading() && !c.readsAfterEventPending(); }); };

    // The new row answered at the last row's place, the others where they were (Chromium's tree between a row's
    // arrival and its layout): reads agree on it, but a row without a place of its own is never laid out.
    const QList<AXElement> rows = axElementsAttribute(table, ax::attr::children);
    ASSERT_GE(rows.size(), 2);
    const auto top = [&](const AXElement& row) { return std::get<QPointF>(*axValue(row, ax::attr::position)).y(); };
    const double onto = top(rows[rows.size() - 2]) - top(rows.last());
    moveElements(rows.last(), QPointF(0, onto));
    // The event reaches the controller on a later turn: its cover's log tells it came.
    m_ax->postNotification(table, ax::notification::created);
    ASSERT_TRUE(waitUntil([&] { return !events(QStringLiteral("coveredOnListChange")).empty(); }));
    ASSERT_TRUE(settled());
    EXPECT_TRUE(covered()) << "the reads the event started";
    readNow();
    m_harness.m_clock.advanceSeconds(0.05);
    readNow();
    EXPECT_TRUE(covered()) << "more reads agreeing on a row laid over another";
    moveElements(rows.last(), QPointF(0, -onto));
    // Half-way, then the rest: each read differs from the one before.
    moveElements(table, QPointF(0, -10), true);
    readNow();
    moveElements(table, QPointF(0, -20), true);
    readNow();
    EXPECT_TRUE(covered()) << "two reads after the event that disagree";

    // A second row comes: the read from before it does not count, so the first read after it, though it matches
    // that one, waits for the next. Reads past the first are held where they ask whether the window is minimised.
    const AXElement window = m_ax->element(QStringLiteral("wecom.window"));
    HeldReads held(*m_ax, window, 1);
    m_ax->postNotification(table, ax::notification::created);
    ASSERT_TRUE(waitUntil([&] { return held.reads() > 1; }));
    EXPECT_TRUE(covered()) << "one read after the second event, agreeing only with a read from before it";
    held.open();
    ASSERT_TRUE(settled());
    m_ax->setAttributeProvider(window, ax::attr::minimized, nullptr);
    EXPECT_FALSE(c.panel()->holes().isEmpty()) << "two reads after the last event agree";
    EXPECT_EQ(*c.panel()->frame(), expectedPanelFrame());
    ASSERT_FALSE(events(QStringLiteral("listChangeLaidOut")).empty());
    EXPECT_EQ(events(QStringLiteral("listChangeLaidOut")).back().fields.value(QStringLiteral("agreed")),
              QStringLiteral("true"));
}

// A row added at the end of a list that showed its end: Qt's scroll area lays the row out a turn before it scrolls
// to it, and reads in between agree on the rows where they were and the new one cut off below the area. Laying
// them out would leave every card a row off once the list scrolls: the cover waits until a read shows the list
// moved, and for no longer than the doubt when it never does. The fixture's last row lies just below the area.
TEST_F(NativeShieldControllerTest, AListThatShowedItsEndIsLaidOutOnlyOnceItScrollsToTheNewLastRow)
{
    protect();
    NativeShieldController& c = make();
    c.start();
    readUntilSettled();
    ASSERT_FALSE(c.panel()->holes().isEmpty());
    const ConversationSnapshot before = *c.lastSnapshot();
    ASSERT_TRUE(before.visibleFrame && !before.messages.isEmpty() && before.messages.last().frame);
    ASSERT_LE(before.messages.last().frame->bottom(), before.visibleFrame->bottom()) << "the list shows its end";
    const AXElement table = m_ax->element(QStringLiteral("wecom.table"));
    const QList<AXElement> rows = axElementsAttribute(table, ax::attr::children);
    ASSERT_FALSE(rows.isEmpty());
    const auto covered = [&] { return c.panel()->isVisible() && c.panel()->holes().isEmpty(); };
    const auto settled = [&] { return waitUntil([&] { return !c.isReading() && !c.readsAfterEventPending(); }); };
    const auto twoReads = [&] {
        readNow();
        m_harness.m_clock.advanceSeconds(0.05);
        readNow();
    };
    // The row below the area comes up until its bubble meets the area, its bottom cut off: a row added under the
    // last one, the others where they were.
    const auto rowAdded = [&] {
        const size_t coversBefore = events(QStringLiteral("coveredOnListChange")).size();
        moveElements(rows.last(), QPointF(0, -30));
        m_ax->postNotification(table, ax::notification::created);
        return waitUntil([&] { return events(QStringLiteral("coveredOnListChange")).size() > coversBefore; }) &&
               settled();
    };

    ASSERT_TRUE(rowAdded());
    twoReads();
    EXPECT_TRUE(covered()) << "reads agreeing on the list before its scroll";
    // The client scrolls to the new row: two reads that agree lay it out, the new row whole at the end.
    moveElements(table, QPointF(0, -40), true);
    twoReads();
    EXPECT_FALSE(c.panel()->holes().isEmpty()) << "laid out once the list scrolled";
    EXPECT_EQ(events(QStringLiteral("listChangeLaidOut")).back().fields.value(QStringLiteral("agreed")),
              QStringLiteral("true"));
    ASSERT_EQ(c.lastSnapshot()->messages.size(), before.messages.size() + 1);
    EXPECT_LE(c.lastSnapshot()->messages.last().frame->bottom(), c.lastSnapshot()->visibleFrame->bottom());

    // Back as at first, then a list that never scrolls to its new row: covered only for the doubt.
    moveElements(table, QPointF(0, 40), true);
    moveElements(rows.last(), QPointF(0, 30));
    twoReads();
    ASSERT_EQ(c.lastSnapshot()->messages.size(), before.messages.size());
    ASSERT_TRUE(rowAdded());
    twoReads();
    EXPECT_TRUE(covered());
    m_harness.m_clock.advanceSeconds(1.1);
    readNow();
    EXPECT_FALSE(c.panel()->holes().isEmpty()) << "the doubt ran out: laid out as read";
    EXPECT_EQ(events(QStringLiteral("listChangeLaidOut")).back().fields.value(QStringLiteral("agreed")),
              QStringLiteral("false"));
}

// On a desktop that stacks by window the companions are ordered above the shield panel, which is ordered above
// the chat: raising the chat (a click into it) is answered by the panel, and the companions follow it.
TEST_F(NativeShieldControllerTest, TheCompanionsAreOrderedAboveThePanelAndThePanelAboveTheChat)
{
    m_withTile = true;
    protect();
    NativeShieldController& c = make();
    c.setCompactPetVisible(true);
    readUntilSettled();
    ASSERT_TRUE(c.rantEntryPanel() && c.rantEntryPanel()->isVisible());
    const quint32 panelWindow = quint32(c.panel()->winId());
    bool panelOrdered = false;
    bool entryOrdered = false;
    bool tileOrdered = false;
    for (const Order& order : std::as_const(m_orders)) {
        if (order.panel == c.panel()) {
            panelOrdered = true;
            EXPECT_EQ(order.window, kChatWindow);
        } else if (order.panel == c.rantEntryPanel()) {
            entryOrdered = true;
            EXPECT_EQ(order.window, panelWindow);
        } else if (order.panel == c.compactPetPanel()) {
            tileOrdered = true;
            EXPECT_EQ(order.window, panelWindow);
        }
    }
    EXPECT_TRUE(panelOrdered && entryOrdered && tileOrdered);
}

// With the desktop's window state, a still chat costs the tick no accessibility request; moves, minimising
// and a switch the client reported are still seen.
TEST_F(NativeShieldControllerTest, WithTheDesktopsWindowStateAStillTickAsksTheAccessibilityLayerNothing)
{
    m_watchWindows = true;
    protect();
    protect(QStringLiteral("王五"));
    NativeShieldController& c = make();
    readUntilSettled();
    ASSERT_TRUE(c.panel()->isVisible());
    c.windowTick();
    c.windowTick();
    const qint64 before = m_ax->requestCount();
    for (int i = 0; i < 10; ++i) {
        c.windowTick();
        c.refreshStacking();
    }
    EXPECT_EQ(m_ax->requestCount(), before) << "neither the tick nor the stacking asks the accessibility layer";
    EXPECT_TRUE(c.panel()->isVisible());
    EXPECT_GE(m_windowStateAsks, 10);

    // Decorations: the desktop's frame is offset from the accessibility frame; only its moves count.
    const QRectF panelBefore = *c.panel()->frame();
    m_windowState.frame = QRectF(30, 20, 1200, 800);
    c.windowTick();
    EXPECT_EQ(*c.panel()->frame(), panelBefore.translated(30, -20));
    EXPECT_EQ(c.windowFrame(), QRectF(30, 20, 1200, 800));
    ASSERT_TRUE(waitUntil([&] { return !c.isReading(); }));

    // A switch the client reported is looked for in the header on the next ticks.
    m_ax->setAttribute(m_ax->element(QStringLiteral("wecom.title")), ax::attr::value, AXValue(QStringLiteral("王五")));
    c.windowTick();
    c.windowTick();
    EXPECT_FALSE(c.panel()->holes().isEmpty()) << "no notification yet";
    c.accessibilityEvent();
    ASSERT_TRUE(waitUntil([&] { return !c.isReading(); }));
    c.windowTick();
    c.windowTick();
    EXPECT_TRUE(c.panel()->holes().isEmpty()) << "covered for the switch";

    m_windowState.minimized = true;
    c.windowTick();
    m_harness.m_clock.advanceSeconds(0.1);
    c.windowTick();
    EXPECT_EQ(c.probe(), NativeProbeState::imHidden);
}

// A protected chat's window minimised and brought back as the desktop tells it, with no activation (restored without
// the focus, or back on its desktop): the sleeping tick wakes on the window's own event and covers the area opaque
// above the window at once, before any read of it.
TEST_F(NativeShieldControllerTest, AWatchedWindowBackFromMinimisedIsCoveredOnItsOwnEventBeforeARead)
{
    m_watchWindows = true;
    m_tellWindowChanges = true;
    protect();
    NativeShieldController& c = make();
    c.start();
    readUntilSettled();
    c.refreshStacking();
    ASSERT_TRUE(c.panel()->isVisible());
    const QRectF frame = *c.panel()->frame();
    const AXElement window = m_ax->element(QStringLiteral("wecom.window"));

    m_ax->setAttribute(window, ax::attr::minimized, AXValue(true));
    m_windowState.minimized = true;
    m_windowChanged();
    c.windowTick();
    m_harness.m_clock.advanceSeconds(0.1);
    c.windowTick();
    ASSERT_EQ(c.probe(), NativeProbeState::imHidden);
    ASSERT_FALSE(c.panel()->isVisible());
    ASSERT_TRUE(waitUntil([&] { return !c.isReading(); }));
    c.windowTick();
    ASSERT_FALSE(c.windowTickRunning()) << "asleep while the window is away";

    m_ax->setAttribute(window, ax::attr::minimized, AXValue(false));
    m_windowState.minimized = false;
    m_orders.clear();
    m_windowChanged();
    ASSERT_TRUE(c.windowTickRunning());
    // On the event loop's next turn, not the tick's.
    QCoreApplication::processEvents();
    EXPECT_EQ(events(QStringLiteral("coveredOnReturn")).size(), 1u);
    EXPECT_TRUE(c.panel()->isVisible());
    EXPECT_EQ(*c.panel()->frame(), frame);
    EXPECT_TRUE(c.panel()->opaqueCover());
    EXPECT_TRUE(c.panel()->holes().isEmpty()) << "nothing shows through before the read";
    EXPECT_TRUE(c.isReading()) << "read at once";
    ASSERT_FALSE(m_orders.isEmpty());
    EXPECT_EQ(m_orders.last().panel, c.panel());
    EXPECT_EQ(m_orders.last().window, kChatWindow) << "stacked above the window that came back";
    ASSERT_TRUE(waitUntil([&] { return !c.isReading(); }));
}

// Reads that lose the window (its tree stops answering as it is minimised) may count it out before the minimising
// does on a loaded machine: while the window server has it, minimised, the chat was put away, not closed, and is
// covered when it comes back. A window the server no longer has is closed, and leaves no cover behind.
TEST_F(NativeShieldControllerTest, AWindowTheReadsLoseWhileTheServerHasItMinimisedIsCoveredWhenItComesBack)
{
    m_watchWindows = true;
    protect();
    for (const bool minimised : {true, false}) {
        SCOPED_TRACE(minimised ? "minimised" : "closed");
        m_controller.reset();
        m_ax = SimulatedAccessibility::create();
        ASSERT_TRUE(m_ax->loadApplication(wecomFixture()).has_value());
        m_windowState = {.frame = QRectF(0, 0, 1200, 800)};
        NativeShieldController& c = make();
        readUntilSettled();
        c.refreshStacking();
        ASSERT_TRUE(c.panel()->isVisible());
        const QRectF frame = *c.panel()->frame();

        const AXElement window = m_ax->element(QStringLiteral("wecom.window"));
        m_ax->setAttributeError(window, ax::attr::minimized, AXError::invalidElement);
        if (minimised)
            m_windowState.minimized = true;
        else
            m_windowState.frame.reset();
        for (int i = 0; i < 4 && c.probe() == NativeProbeState::attached; ++i) {
            m_harness.m_clock.advanceSeconds(0.2);
            readNow();
        }
        EXPECT_EQ(c.probe(), minimised ? NativeProbeState::imHidden : NativeProbeState::noWindow);
        ASSERT_FALSE(c.panel()->isVisible());

        m_ax->setAttribute(window, ax::attr::minimized, AXValue(false));
        m_windowState = {.frame = QRectF(0, 0, 1200, 800)};
        const size_t coveredBefore = events(QStringLiteral("coveredOnReturn")).size();
        c.windowTick();
        EXPECT_EQ(events(QStringLiteral("coveredOnReturn")).size() - coveredBefore, minimised ? 1u : 0u);
        EXPECT_EQ(c.panel()->isVisible(), minimised);
        if (minimised) {
            EXPECT_EQ(*c.panel()->frame(), frame);
            EXPECT_TRUE(c.panel()->opaqueCover());
        }
        ASSERT_TRUE(waitUntil([&] { return !c.isReading(); }));
    }
}

// The window tick sleeps while the watched window is still and wakes on whatever may need following.
TEST_F(NativeShieldControllerTest, TheWindowTickSleepsWhileTheWatchedWindowIsStillAndWakesOnEachChange)
{
    m_watchWindows = true;
    m_tellWindowChanges = true;
    protect();
    NativeShieldController& c = make();
    c.start();
    ASSERT_TRUE(m_windowChanged);
    readUntilSettled();
    c.refreshStacking();
    ASSERT_TRUE(c.panel()->isVisible());
    c.windowTick();
    c.windowTick();
    EXPECT_FALSE(c.windowTickRunning()) << "nothing to follow";

    // The desktop tells of a move: the tick runs and follows it, then sleeps again.
    const QRectF panelBefore = *c.panel()->frame();
    m_windowState.frame = QRectF(30, 20, 1200, 800);
    m_windowChanged();
    EXPECT_TRUE(c.windowTickRunning());
    c.windowTick();
    EXPECT_EQ(*c.panel()->frame(), panelBefore.translated(30, -20));
    ASSERT_TRUE(waitUntil([&] { return !c.isReading(); }));
    c.windowTick();
    c.windowTick();
    EXPECT_FALSE(c.windowTickRunning());

    // The client reports a change: the header is looked at on the next ticks.
    c.accessibilityEvent();
    EXPECT_TRUE(c.windowTickRunning());
    ASSERT_TRUE(waitUntil([&] { return !c.isReading(); }));
    c.windowTick();
    c.windowTick();
    EXPECT_FALSE(c.windowTickRunning());

    // A window that went away is never slept on: its misses are counted tick by tick.
    const auto still = m_windowState;
    m_windowState.frame.reset();
    m_windowChanged();
    c.windowTick();
    EXPECT_TRUE(c.windowTickRunning());
    m_windowState = still;

    // A drag: the tick watches for the button's release.
    c.windowDragStarted();
    EXPECT_TRUE(c.windowTickRunning());
    c.windowDragEnded();

    c.stop();
    EXPECT_FALSE(m_windowChanged) << "the reader lets go of a stopped controller";
}

// A slow client holds the main thread for one tick at most; then the fast ticks leave it alone for a second. Slow is
// measured on the controller's clock: a tick that the machine's load alone made long (the clock did not move) keeps
// the ticks going.
TEST_F(NativeShieldControllerTest, ASlowChatWindowQuietsTheFastTicksInsteadOfBlockingEveryOne)
{
    struct Case {
        const char* name;
        QString attribute;                 // what the slow tick asks the window
        double clockSeconds;               // how long its answer takes on the controller's clock
        std::chrono::milliseconds machine; // and on the machine's
        void (NativeShieldController::*tick)();
        bool quiets;
    };
    const Case cases[] = {
        {"window tick, slow", ax::attr::minimized, 0.06, 0ms, &NativeShieldController::windowTick, true},
        {"stacking, slow", ax::attr::position, 0.06, 0ms, &NativeShieldController::refreshStacking, true},
        {"window tick, just under", ax::attr::minimized, 0.04, 0ms, &NativeShieldController::windowTick, false},
        {"stacking, a loaded machine", ax::attr::position, 0, 120ms, &NativeShieldController::refreshStacking, false},
    };
    protect();
    NativeShieldController& c = make();
    readUntilSettled();
    ASSERT_TRUE(c.panel()->isVisible());
    const AXElement window = m_ax->element(QStringLiteral("wecom.window"));
    QThread* mainThread = QCoreApplication::instance()->thread();
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const std::optional<AXValue> answer = axValue(window, test.attribute);
        ASSERT_TRUE(answer.has_value());
        const auto slowOnce = std::make_shared<bool>(true);
        m_ax->setAttributeProvider(window, test.attribute, [&, slowOnce, mainThread, value = *answer]() -> AXResult {
            if (QThread::currentThread() == mainThread && std::exchange(*slowOnce, false)) {
                m_harness.m_clock.advanceSeconds(test.clockSeconds);
                std::this_thread::sleep_for(test.machine);
            }
            return value;
        });
        (c.*test.tick)();
        ASSERT_FALSE(*slowOnce) << "the tick asked the window";
        // Each tick on its own: both ask the window unless quiet.
        for (void (NativeShieldController::*tick)() :
             {&NativeShieldController::windowTick, &NativeShieldController::refreshStacking}) {
            const qint64 before = m_ax->requestCount();
            (c.*tick)();
            if (test.quiets)
                EXPECT_EQ(m_ax->requestCount(), before) << "no request while quiet";
            else
                EXPECT_GT(m_ax->requestCount(), before);
        }
        EXPECT_TRUE(c.panel()->isVisible()) << "a slow answer is no lost window";

        m_harness.m_clock.advanceSeconds(1.1);
        const qint64 afterQuiet = m_ax->requestCount();
        c.refreshStacking();
        EXPECT_GT(m_ax->requestCount(), afterQuiet) << "asked again after the quiet second";
        m_ax->setAttributeProvider(window, test.attribute, nullptr);
    }
}

TEST_F(NativeShieldControllerTest, AMinimisedWindowIsDroppedAfterItsGraceAndAClosedOneAfterItsOwn)
{
    struct Case {
        const char* name;
        std::function<void(SimulatedAccessibility&)> change;
        double dropsAfter;
        NativeProbeState probe;
    };
    const Case cases[] = {
        {"minimised",
         [](SimulatedAccessibility& ax) {
             ax.setAttribute(ax.element(QStringLiteral("wecom.window")), ax::attr::minimized, AXValue(true));
         },
         0.08, NativeProbeState::imHidden},
        {"closed", [](SimulatedAccessibility& ax) { ax.kill(ax.element(QStringLiteral("wecom.window"))); }, 0.35,
         NativeProbeState::noWindow},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        TearDown();
        protect();
        m_ax = SimulatedAccessibility::create();
        ASSERT_TRUE(m_ax->loadApplication(wecomFixture()).has_value());
        NativeShieldController& c = make();
        c.start();
        readNow();
        ASSERT_TRUE(c.panel()->isVisible());
        test.change(*m_ax);
        c.windowTick();
        m_harness.m_clock.advanceSeconds(test.dropsAfter - 0.01);
        c.windowTick();
        EXPECT_EQ(c.probe(), NativeProbeState::attached) << "within the grace";
        EXPECT_TRUE(c.panel()->isVisible());
        m_harness.m_clock.advanceSeconds(0.02);
        c.windowTick();
        EXPECT_EQ(c.probe(), test.probe);
        EXPECT_FALSE(c.panel()->isVisible());
        EXPECT_FALSE(c.lastSnapshot());
    }
}

TEST_F(NativeShieldControllerTest, AWindowAboveTheChatCutsThePanelAndAnotherChatClientsWindowHidesIt)
{
    protect();
    NativeShieldController& c = make();
    c.start();
    readNow();
    ASSERT_TRUE(c.panel()->isVisible());
    const QRectF panelFrame = *c.panel()->frame();
    const double height = primaryScreenHeight();
    const QRectF browser(600, 100, 300, 200);

    m_windows.setWindows(
        {WindowInfo{.ownerPid = 999, .bounds = browser, .windowId = 5, .ownerName = QStringLiteral("firefox")},
         chatWindow()});
    c.refreshStacking();
    ASSERT_EQ(c.panel()->occluders().size(), 1);
    EXPECT_EQ(c.panel()->occluders()[0], browser.translated(-panelFrame.left(), -(height - panelFrame.bottom())))
        << "in panel coordinates";
    EXPECT_EQ(m_orders.last().level, 0) << "an ordinary window of another process lies above";
    EXPECT_TRUE(c.panel()->isVisible());

    // A DingTalk window over the WeCom chat: the overlay goes.
    m_windows.setWindows(
        {WindowInfo{.ownerPid = 998, .bounds = browser, .windowId = 6, .ownerName = QStringLiteral("钉钉")},
         chatWindow()});
    c.refreshStacking();
    EXPECT_FALSE(c.panel()->isVisible());

    // WeCom under Wine, by its window class: the overlay goes too.
    m_windows.setWindows(
        {WindowInfo{.ownerPid = 996, .bounds = browser, .windowId = 8, .ownerName = QStringLiteral("wxwork.exe")},
         chatWindow()});
    c.refreshStacking();
    EXPECT_FALSE(c.panel()->isVisible());

    // The Feishu client's window covers the chat only while Feishu is in front; behind, it is an occluder.
    m_workspace.addApplication({.pid = 997, .bundleIdentifier = QStringLiteral("com.electron.lark")});
    m_windows.setWindows(
        {WindowInfo{.ownerPid = 997, .bounds = browser, .windowId = 7, .ownerName = QStringLiteral("Bytedance-feishu")},
         chatWindow()});
    c.refreshStacking();
    EXPECT_TRUE(c.panel()->isVisible());
    EXPECT_EQ(c.panel()->occluders().size(), 1);
    m_workspace.setFrontmost(997);
    c.refreshStacking();
    EXPECT_FALSE(c.panel()->isVisible()) << "the Feishu client in front";
    m_workspace.setFrontmost(kPid);

    // The list cannot be read: the chat counts as missing, lost after 0.35 s, never an error.
    m_windows.setWindows({chatWindow()});
    c.refreshStacking();
    EXPECT_TRUE(c.panel()->isVisible());
    m_windows.setUnavailable(true);
    c.refreshStacking();
    EXPECT_TRUE(c.panel()->isVisible());
    m_harness.m_clock.advanceSeconds(0.4);
    c.refreshStacking();
    EXPECT_FALSE(c.panel()->isVisible());
}

// Back from another desktop, the protected chat is covered on its window's own event, before a read, as a restored
// one is; a window that stayed on the desktop now shown is covered and read at the tick's next turn.
TEST_F(NativeShieldControllerTest, AChatBackFromAnotherDesktopIsCoveredOnItsWindowsEvent)
{
    m_watchWindows = true;
    m_tellWindowChanges = true;
    protect();
    NativeShieldController& c = make();
    c.start();
    readUntilSettled();
    c.refreshStacking();
    ASSERT_TRUE(c.panel()->isVisible());
    const QRectF frame = *c.panel()->frame();

    m_workspace.announceSpaceChange();
    m_windowState.minimized = true; // unmapped by the window manager
    m_windowChanged();
    c.windowTick();
    EXPECT_FALSE(c.panel()->isVisible());
    EXPECT_TRUE(events(QStringLiteral("coveredOnReturn")).empty());

    m_windowState.minimized = false;
    m_windowChanged();
    QCoreApplication::processEvents();
    EXPECT_EQ(events(QStringLiteral("coveredOnReturn")).size(), 1u);
    EXPECT_TRUE(c.panel()->isVisible());
    EXPECT_EQ(*c.panel()->frame(), frame);
    EXPECT_TRUE(c.panel()->opaqueCover());
    ASSERT_TRUE(waitUntil([&] { return !c.isReading(); }));

    // A window shown on both desktops.
    m_harness.m_clock.advanceSeconds(0.2);
    readNow();
    m_workspace.announceSpaceChange();
    c.windowTick();
    EXPECT_EQ(events(QStringLiteral("coveredOnReturn")).size(), 2u);
    EXPECT_TRUE(c.panel()->isVisible());
    ASSERT_TRUE(waitUntil([&] { return !c.isReading(); }));
}

TEST_F(NativeShieldControllerTest, ASpaceChangeOrHidingTheClientTakesThePanelAway)
{
    protect();
    NativeShieldController& c = make();
    c.start();
    readNow();
    ASSERT_TRUE(c.panel()->isVisible());
    m_workspace.announceSpaceChange();
    EXPECT_FALSE(c.panel()->isVisible());
    c.refreshStacking();
    EXPECT_TRUE(c.panel()->isVisible()) << "still on this desktop: back at the next stacking";

    m_workspace.announceHide(kPid);
    EXPECT_EQ(c.probe(), NativeProbeState::imHidden);
    EXPECT_FALSE(c.panel()->isVisible());
}

} // namespace
} // namespace wexora
