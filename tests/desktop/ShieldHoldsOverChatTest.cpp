// The native shield over a real desktop while the chat window is clicked into, moved by another program,
// minimised and restored, taken to another desktop and back, and its list scrolled by a new message: the thorny
// bubble is covered again at once and the panel never goes back to a stale place. The fixture chat client stands in
// for WeCom; the window manager is whichever run-in-desktop started (openbox, or icewm through --wm), with and
// without a compositing manager.

#include "ClientProcess.h"
#include "chatapps/AXHelpers.h"
#include "overlay/NativeIMApp.h"
#include "overlay/NativeOverlayWindows.h"
#include "overlay/NativeShieldController.h"
#include "overlay/NativeShieldCoordinator.h"
#include "overlay/NativeShieldModel.h"
#include "overlay/NativeShieldPanel.h"
#include "platform/AXNames.h"
#include "platform/Appearance.h"
#include "platform/AtSpiAccessibility.h"
#include "platform/gui/ClickThroughOverlay.h"
#include "platform/gui/X11Connection.h"
#include "platform/gui/X11EventMonitors.h"
#include "platform/gui/X11HotKeys.h"
#include "platform/gui/X11WindowList.h"
#include "platform/gui/X11Workspace.h"
#include "session/unit/ScriptedSession.h"
#include "support/LoggedEvents.h"
#include "support/RunTask.h"
#include "support/TempDir.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QScreen>
#include <algorithm>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

using namespace wexora;
using namespace wexora::testing;

namespace {

const QString kHoldTitle = QStringLiteral("李四");
const QString kHoldThorny = QStringLiteral("这是什么破方案？？明天下午3点前重新发我");
const QString kHoldClean = QStringLiteral("收到");
// How soon the thorny bubble must be covered again after the desktop changed. The aim is 100 ms (each run
// records what it saw); on a loaded machine the shield's own answer took 104-111 ms, so the test holds it to a
// bound that still fails a shield left under the chat or one that waits for its next poll.
constexpr qint64 kCoveredWithinMs = 250;
// After a scroll over Chromium: the page paints the scroll before its tree tells of the new row, and the list's
// own event covers the area only then; on a loaded machine runs took up to 405 ms (before reads with a row at
// another's place kept the cover), so the bound is twice that.
constexpr qint64 kScrollCoveredInChromiumMs = 850;
// The clean row that took the thorny one's place shows again once two reads after the list's event agree on rows
// laid out, or once the shield stops doubting them (1 s), and a read under load may take a few hundred ms more.
constexpr qint64 kScrollCleanShownInChromiumMs = 1250;
// A turn of the grabbing loop on a quiet machine (one grab of the bubble's region and the events since) takes a
// few milliseconds; what goes beyond this in a turn is the machine's load, not the shield.
constexpr qint64 kUsualTurnMs = 20;

// Whether a text shows anywhere in a client's accessibility tree.
bool holdTextShows(const AXElement& element, const QString& text, int depth = 0)
{
    if (axValueOrTitle(element) == text)
        return true;
    if (depth > 24)
        return false;
    for (const AXElement& child : axElementsAttribute(element, ax::attr::children)) {
        if (holdTextShows(child, text, depth + 1))
            return true;
    }
    return false;
}

// One grab of a screen region and when it was taken (ms since the change the samples follow).
struct Sample {
    qint64 at = 0;
    QImage image;
    QRect panel;
    bool panelShown = false;
};

// The thorny text's glyph pixels in `before` (those unlike the bubble's own colour): the share of them
// still there, unchanged, in `image`. Near 1 the text is readable; a card over it leaves few.
double textShowing(const QImage& before, const QImage& image)
{
    QHash<QRgb, int> counts;
    for (int y = 0; y < before.height(); ++y) {
        for (int x = 0; x < before.width(); ++x)
            ++counts[before.pixel(x, y)];
    }
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    }
    const auto distance = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
    };
    int glyphs = 0;
    int showing = 0;
    for (int y = 0; y < before.height(); ++y) {
        for (int x = 0; x < before.width(); ++x) {
            const QRgb pixel = before.pixel(x, y);
            if (distance(pixel, background) < 60)
                continue;
            ++glyphs;
            showing += distance(pixel, image.pixel(x, y)) <= 12;
        }
    }
    return glyphs == 0 ? 1.0 : double(showing) / glyphs;
}

bool textCovered(const QImage& before, const QImage& image)
{
    return textShowing(before, image) < 0.3;
}

QImage grabRegion(const QRect& rect)
{
    return QGuiApplication::primaryScreen()->grabWindow(0, rect.x(), rect.y(), rect.width(), rect.height()).toImage();
}

// The chat client (our Qt fixture as WeCom, or the DingTalk-shaped page in Chromium with its tree on the bus) and
// whether a compositing manager runs.
struct HoldCase {
    bool chromium = false;
    bool compositor = false;
};

class ShieldHoldsOverChatTest : public ::testing::TestWithParam<HoldCase> {
protected:
    void SetUp() override
    {
        if (!hasDesktop())
            GTEST_SKIP() << "needs the desktop run-in-desktop provides";
        if (GetParam().chromium && QStandardPaths::findExecutable(QStringLiteral("chromium")).isEmpty())
            GTEST_SKIP() << "Debian's chromium is not installed";
        if (GetParam().compositor) {
            if (QStandardPaths::findExecutable(QStringLiteral("xcompmgr")).isEmpty())
                GTEST_SKIP() << "xcompmgr is not installed";
            m_compositor = std::make_unique<ClientProcess>(QStringLiteral("xcompmgr"), QStringList{});
            ClickThroughOverlay probe(nullptr, {});
            ASSERT_TRUE(waitUntil([&] { return probe.compositingManagerRunning(); }, std::chrono::seconds(10)));
        }
        m_x = X11Connection::open();
        ASSERT_NE(m_x, nullptr);
        if (GetParam().chromium) {
            m_client = startChromiumPage(QStringLiteral("dingtalk-chat.html"), m_profile.path(),
                                         {QStringLiteral("--test-type"), QStringLiteral("--lang=zh-CN")});
            ASSERT_TRUE(waitUntil([&] { return m_x->windowOfProcess(m_client->pid()).has_value(); }, kChromiumReady));
            m_window = *m_x->windowOfProcess(m_client->pid());
            // A long conversation ending in the thorny message, typed into the page once it has the focus and
            // shows its first rows; a key the page was not ready for is typed again.
            m_x->requestActivation(m_window);
            ASSERT_TRUE(waitUntil([&] { return m_x->hasFocus(m_window); }, std::chrono::seconds(10)));
            const auto page = AtSpiAccessibility::create();
            const auto pageShows = [&](const QString& text) {
                page->clearCache();
                return holdTextShows(page->applicationElement(m_client->pid()), text);
            };
            ASSERT_TRUE(waitUntil([&] { return pageShows(QStringLiteral("好的，收到")); }, kChromiumReady));
            ASSERT_TRUE(waitUntil(
                [&] {
                    if (!xdotool({QStringLiteral("key"), QStringLiteral("h")}))
                        return false;
                    return waitUntil([&] { return pageShows(kHoldThorny); }, std::chrono::seconds(10));
                },
                kChromiumReady))
                << "the page never showed the long conversation";
        } else {
            // A list that scrolls, at its newest message: the thorny one, with one clean row of the same height
            // under it, as a new message at the end moves every row up by one.
            m_client = startFixtureClient({QStringLiteral("--scroll")});
            m_window = windowIdOf(*m_client);
            ASSERT_NE(m_window, 0u);
            ASSERT_TRUE(
                waitUntil([&] { return m_x->windowOfProcess(m_client->pid()).has_value(); }, std::chrono::seconds(10)));
            for (int i = 0; i < 8; ++i)
                send(QStringLiteral("say ") + kHoldClean);
            send(QStringLiteral("say ") + kHoldThorny);
            send(QStringLiteral("say ") + kHoldClean);
            send(QStringLiteral("scroll 99999"));
        }

        m_ax = AtSpiAccessibility::create();
        // The accessibility bus may take a while to come up on a loaded machine.
        ASSERT_TRUE(waitUntil([&] { return m_ax->isProcessTrusted(); }, std::chrono::seconds(60)));
        m_workspace = std::make_shared<X11Workspace>(QHash<QString, QString>{
            {QStringLiteral("wexora_fixture_chat_client"), bundleIdentifier(NativeIMApp::wecom)},
            {QStringLiteral("chromium"), bundleIdentifier(NativeIMApp::dingtalk)}});
        m_windows = std::make_shared<X11WindowList>(m_x);
        m_harness.m_store.updateSettings([](ShieldSettings& settings) {
            settings.onboardingDone = true;
            settings.nativeShield = true;
        });
        m_harness.m_store.addChat(kHoldTitle, ProtectedChat::Kind::direct,
                                  GetParam().chromium ? ChatSource::dingtalk : ChatSource::wecom);
    }

    void TearDown() override
    {
        // A failed run's shield events, in order, with the test's own steps among them, tell what the shield did
        // while the grabs were taken.
        if (HasFailure()) {
            QString logged;
            for (const LogEvent& event : loggedEvents(m_harness.m_logger)) {
                logged += QStringLiteral("\n  %1").arg(event.name);
                for (auto it = event.fields.cbegin(); it != event.fields.cend(); ++it)
                    logged += QStringLiteral(" %1=%2").arg(it.key(), it.value());
            }
            ADD_FAILURE() << "events:" << logged.toStdString();
        }
        m_coordinator.reset();
        m_client.reset();
        m_compositor.reset();
    }

    // A step of the test, logged among the shield's events.
    void mark(const QString& step) { m_harness.m_logger.log(QStringLiteral("test"), QStringLiteral("step:") + step); }

    void send(const QString& line)
    {
        const qsizetype from = m_client->lineCount();
        m_client->process().write((line + QLatin1Char('\n')).toUtf8());
        ASSERT_FALSE(
            m_client->waitForLine(QStringLiteral("done ") + line.section(QLatin1Char(' '), 0, 0), from).isEmpty());
    }

    void startShield()
    {
        NativeShieldCoordinatorLayers layers{
            .desktop = {.accessibility = m_ax, .workspace = m_workspace, .windows = m_windows},
            .monitors = &m_monitors,
            .hotKeys = &m_hotKeys,
            .appearance = &m_appearance,
            .log = m_log ? m_log : &m_harness.m_logger};
        m_coordinator = std::make_unique<NativeShieldCoordinator>(m_session, onX11Desktop(std::move(layers)));
        m_coordinator->start();
    }

    NativeShieldController& wecom()
    {
        return m_coordinator->controller(GetParam().chromium ? NativeIMApp::dingtalk : NativeIMApp::wecom);
    }

    bool folded()
    {
        NativeShieldController& c = wecom();
        return c.isStarted() && c.panel() && c.panel()->isVisible() && c.lastSnapshot() &&
               !c.model().layout().cards.isEmpty();
    }

    std::optional<QRect> thornyBubble()
    {
        for (const ConversationMessage& message : wecom().lastSnapshot()->messages) {
            if (message.text == kHoldThorny)
                return message.frame ? std::optional<QRect>(message.frame->toAlignedRect()) : std::nullopt;
        }
        return std::nullopt;
    }

    bool panelAboveChat()
    {
        const int panel = stackingIndex(*m_x, quint32(wecom().panel()->winId()));
        const int chat = stackingIndex(*m_x, m_window);
        return panel >= 0 && chat >= 0 && panel > chat;
    }

    // Samples the region (and the panel) while the event loop runs, for `forMs` from the first sample on; `start`
    // (which may run a program) is started first and `changed` tells when the desktop has changed. The window
    // counts from the change: a loaded machine may take most of a second to tell of it (a program ending).
    struct Run {
        std::optional<qint64> changedAt;
        QList<Sample> samples;
    };
    Run sample(const std::function<QRect()>& region, const std::function<bool()>& changed, qint64 forMs)
    {
        Run run;
        QElapsedTimer clock;
        clock.start();
        while (!run.changedAt || clock.elapsed() - *run.changedAt < forMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
            if (!run.changedAt && changed())
                run.changedAt = clock.elapsed();
            if (run.changedAt) {
                NativeShieldPanel* panel = wecom().panel();
                run.samples.append(
                    {clock.elapsed() - *run.changedAt, grabRegion(region()), panel->geometry(), panel->isVisible()});
            }
            if (!run.changedAt && clock.elapsed() > forMs + 10000)
                break; // never changed: the caller says so
        }
        return run;
    }

    // How long before `until` the machine kept this thread (which the shield shares with the grabs) from its next
    // turn beyond a quiet machine's: time that is not the shield's.
    static qint64 stalledBefore(const QList<Sample>& samples, qint64 until)
    {
        qint64 stalled = 0;
        for (qsizetype i = 1; i < samples.size() && samples[i - 1].at < until; ++i)
            stalled += std::max<qint64>(0, samples[i].at - samples[i - 1].at - kUsualTurnMs);
        return stalled;
    }

    // The text is covered again within the limit after the change and stays covered afterwards.
    void expectCoveredSoonAndAfter(const Run& run, const QImage& before, const char* what,
                                   qint64 within = kCoveredWithinMs)
    {
        ASSERT_TRUE(run.changedAt) << what << ": the desktop never changed";
        // The last grab that showed the text: every later one must be covered, and it must come early.
        std::optional<qint64> lastReadable;
        for (const Sample& sample : run.samples) {
            if (!textCovered(before, sample.image))
                lastReadable = sample.at;
        }
        ASSERT_FALSE(run.samples.isEmpty());
        // What the grabs showed, where it changed (ms:text or cover, panel shown or not @ its place).
        QString trace;
        QString last;
        for (const Sample& sample : run.samples) {
            const QString state = QStringLiteral("%1%2@%3,%4")
                                      .arg(textCovered(before, sample.image) ? QLatin1Char('c') : QLatin1Char('T'))
                                      .arg(sample.panelShown ? QLatin1Char('+') : QLatin1Char('-'))
                                      .arg(sample.panel.x())
                                      .arg(sample.panel.y());
            if (state != last)
                trace += QStringLiteral(" %1:%2").arg(sample.at).arg(state);
            last = state;
        }
        ASSERT_LT(lastReadable.value_or(-1), run.samples.last().at)
            << what << ": never covered;" << trace.toStdString();
        const qint64 coveredAt = lastReadable ? *lastReadable + 1 : 0;
        // The shield runs on this thread, between the grabs: time the machine kept the thread from its next turn
        // (a grab or a turn far longer than usual) is not the shield's, and is allowed on top of the bound.
        const qint64 stalled = stalledBefore(run.samples, coveredAt);
        EXPECT_LE(coveredAt, within + stalled)
            << what << ": the thorny text was readable " << coveredAt << " ms after the change (" << stalled
            << " ms of it this thread was held up);" << trace.toStdString();
        RecordProperty(QStringLiteral("%1CoveredMs").arg(QLatin1String(what)).toStdString(), int(coveredAt));
        RecordProperty(QStringLiteral("%1StalledMs").arg(QLatin1String(what)).toStdString(), int(stalled));
    }

    ScriptedHarness m_harness;
    ShieldSession& m_session = m_harness.make();
    EventLog* m_log = nullptr; // the harness's log, unless a test watches what goes to it
    std::unique_ptr<ClientProcess> m_compositor;
    TempDir m_profile;
    std::unique_ptr<ClientProcess> m_client;
    quint32 m_window = 0;
    std::shared_ptr<AtSpiAccessibility> m_ax;
    std::shared_ptr<X11Connection> m_x;
    std::shared_ptr<X11Workspace> m_workspace;
    std::shared_ptr<X11WindowList> m_windows;
    X11EventMonitors m_monitors;
    X11HotKeys m_hotKeys;
    ScriptedAppearance m_appearance;
    std::unique_ptr<NativeShieldCoordinator> m_coordinator;
};

// One client start for the whole sequence: a click into the chat, a move by another program, a restore, a scroll.
TEST_P(ShieldHoldsOverChatTest, AClickAMoveARestoreAndAScrollNeverLeaveTheThornyBubbleReadable)
{
    // The client as it draws itself, before any overlay; the bubble's place is known once the shield read it.
    settle(800);
    const QImage screenBefore = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    startShield();
    ASSERT_TRUE(waitUntil([&] { return folded() && thornyBubble(); }, kChromiumReady));
    const QRect bubble = *thornyBubble();
    const QRect window = wecom().windowFrame()->toAlignedRect();
    const QList<ConversationMessage> messagesAtFold = wecom().lastSnapshot()->messages;
    const QImage before = screenBefore.copy(bubble);
    QDir().mkpath(QStringLiteral(WEXORA_DESKTOP_GRAB_DIR));
    const QString grabs = QStringLiteral(WEXORA_DESKTOP_GRAB_DIR "/holds-%1-")
                              .arg(GetParam().chromium ? QStringLiteral("chromium") : QStringLiteral("fixture"));
    screenBefore.save(grabs + QStringLiteral("before.png"));
    QGuiApplication::primaryScreen()->grabWindow(0).save(grabs + QStringLiteral("folded.png"));
    ASSERT_GT(textShowing(before, before), 0.99);
    ASSERT_TRUE(waitUntil([&] { return textCovered(before, grabRegion(bubble)); }, std::chrono::seconds(10)))
        << "folded before anything happens";

    // A user's click into the chat (its header, away from the panel): the window manager raises the chat.
    {
        mark(QStringLiteral("click"));
        QProcess click;
        click.start(QStringLiteral("xdotool"),
                    {QStringLiteral("mousemove"), QString::number(window.center().x()),
                     QString::number(window.top() + 12), QStringLiteral("click"), QStringLiteral("1")});
        const Run run = sample([&] { return bubble; }, [&] { return click.state() == QProcess::NotRunning; }, 800);
        EXPECT_EQ(click.exitCode(), 0);
        expectCoveredSoonAndAfter(run, before, "click");
        // Timed to the question that found it: on a busy machine the server's answer alone may take longer.
        QElapsedTimer since;
        since.start();
        qint64 askedAt = 0;
        EXPECT_TRUE(waitUntil(
            [&] {
                askedAt = since.elapsed();
                return panelAboveChat();
            },
            std::chrono::seconds(2)));
        EXPECT_LE(askedAt, kCoveredWithinMs) << "the panel is above the chat in the server's stacking order";
        QGuiApplication::primaryScreen()->grabWindow(0).save(grabs + QStringLiteral("after-click.png"));
    }

    // Another program moves the window: the text moves with it, the panel must be there and stay there. The
    // window manager may place the frame rather than the client there: the text is looked for where the client is.
    const QRect clientAtFold = *m_x->clientFrame(m_window);
    const auto bubbleNow = [&] {
        const auto client = m_x->clientFrame(m_window);
        return client ? bubble.translated(client->topLeft() - clientAtFold.topLeft()) : bubble;
    };
    {
        const QRect panelBefore = wecom().panel()->geometry();
        // Towards the middle of the screen, so no window manager pushes it back.
        const int moveBy = clientAtFold.left() > 300 ? -120 : 120;
        mark(QStringLiteral("move"));
        ASSERT_TRUE(xdotool({QStringLiteral("windowmove"), QString::number(m_window),
                             QString::number(clientAtFold.left() + moveBy), QString::number(clientAtFold.top() + 60)}));
        const Run run = sample(
            bubbleNow,
            [&] {
                const auto now = m_x->clientFrame(m_window);
                return now && now->topLeft() != clientAtFold.topLeft();
            },
            1500);
        expectCoveredSoonAndAfter(run, before, "move");
        bool left = false;
        for (const Sample& s : run.samples) {
            left = left || s.panel != panelBefore;
            if (left && s.panel == panelBefore) {
                QString places;
                for (const Sample& t : run.samples)
                    places += QStringLiteral(" %1:%2,%3").arg(t.at).arg(t.panel.x()).arg(t.panel.y());
                ADD_FAILURE() << "the panel went back to the old place " << s.at << " ms after the move;"
                              << places.toStdString();
                break;
            }
        }
        EXPECT_EQ(wecom().panel()->geometry(),
                  panelBefore.translated(m_x->clientFrame(m_window)->topLeft() - clientAtFold.topLeft()));
    }

    // Minimised and restored: covered before the first read of the restored window is laid out, and kept so
    // while Chromium's tree, built anew, answers no conversation or places its elements wrongly.
    {
        ASSERT_TRUE(xdotool({QStringLiteral("windowminimize"), QString::number(m_window)}));
        ASSERT_TRUE(waitUntil([&] { return !wecom().panel()->isVisible(); }, std::chrono::seconds(10)));
        settle(300);
        mark(QStringLiteral("restore"));
        QProcess restore;
        restore.start(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QString::number(m_window)});
        const Run run = sample(
            bubbleNow,
            [&] {
                const Freed attributes{xcb_get_window_attributes_reply(
                    m_x->connection(), xcb_get_window_attributes(m_x->connection(), m_window), nullptr)};
                return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            },
            1500);
        EXPECT_EQ(m_harness.events(QStringLiteral("coveredOnReturn"), QStringLiteral("native")).size(), 1u);
        // When the panel showed again, counted from the window's map, for the record.
        for (const Sample& s : run.samples) {
            if (s.panelShown) {
                RecordProperty("restorePanelShownMs", int(s.at));
                break;
            }
        }
        expectCoveredSoonAndAfter(run, before, "restore");
        restore.waitForFinished();
    }

    // To another desktop and back: the window manager unmaps the chat and maps it again (openbox writes its
    // WM_STATE only after the map), and it is covered as a restored one is.
    {
        const auto viewable = [&] {
            const Freed attributes{xcb_get_window_attributes_reply(
                m_x->connection(), xcb_get_window_attributes(m_x->connection(), m_window), nullptr)};
            return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        };
        ASSERT_TRUE(xdotool({QStringLiteral("set_desktop"), QStringLiteral("1")}));
        ASSERT_TRUE(waitUntil([&] { return !viewable() && !wecom().panel()->isVisible(); }, std::chrono::seconds(10)));
        settle(300);
        mark(QStringLiteral("desktop"));
        QProcess back;
        back.start(QStringLiteral("xdotool"), {QStringLiteral("set_desktop"), QStringLiteral("0")});
        const Run run = sample(bubbleNow, viewable, 1500);
        for (const Sample& s : run.samples) {
            if (s.panelShown) {
                RecordProperty("desktopPanelShownMs", int(s.at));
                break;
            }
        }
        expectCoveredSoonAndAfter(run, before, "desktop");
        back.waitForFinished();
    }

    // A new message at the end scrolls the list by one row: the thorny text, one row up, is covered again at
    // once, and the clean row that took its old place is not covered by the card left behind.
    {
        // The rows as read before the restore: Chromium's tree may cut the restored page's area short for a while.
        const QList<ConversationMessage> messages = messagesAtFold;
        qsizetype thorny = -1;
        for (qsizetype i = 0; i < messages.size(); ++i) {
            if (messages[i].text == kHoldThorny)
                thorny = i;
        }
        ASSERT_TRUE(thorny >= 0 && thorny + 1 < messages.size() && messages[thorny + 1].frame &&
                    messages[thorny].frame);
        const int row = qRound(messages[thorny + 1].frame->y() - messages[thorny].frame->y());
        ASSERT_GT(row, 0);
        // The clean bubble under the thorny one, as the client drew it before any overlay.
        const QImage clean = screenBefore.copy(bubble.translated(0, row));
        ASSERT_GT(textShowing(clean, clean), 0.99);
        const QRect oldPlace = bubbleNow();
        const QRect region = oldPlace.united(oldPlace.translated(0, -row));
        // The fixture client answers once it has the new row (it lays it out and scrolls right after); the
        // page's key handler runs once xdotool has typed the key.
        mark(QStringLiteral("scroll"));
        const size_t listCoversBefore =
            m_harness.events(QStringLiteral("coveredOnListChange"), QStringLiteral("native")).size();
        QProcess key;
        const qsizetype saysBefore = m_client->lines(QStringLiteral("done say")).size();
        if (GetParam().chromium) {
            m_x->requestActivation(m_window);
            ASSERT_TRUE(waitUntil([&] { return m_x->hasFocus(m_window); }, std::chrono::seconds(10)));
            // Back from minimised, the page takes keys again once clicked into: its header, above the messages.
            const QRectF area = *wecom().lastSnapshot()->visibleFrame;
            ASSERT_TRUE(
                xdotool({QStringLiteral("mousemove"), QString::number(qRound(area.center().x())),
                         QString::number(qRound(area.top()) - 20), QStringLiteral("click"), QStringLiteral("1")}));
            key.start(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("n")});
        } else {
            m_client->process().write((QStringLiteral("say ") + kHoldClean + QLatin1Char('\n')).toUtf8());
        }
        const Run run = sample([&] { return region; },
                               [&] {
                                   return GetParam().chromium
                                              ? key.state() == QProcess::NotRunning
                                              : m_client->lines(QStringLiteral("done say")).size() > saysBefore;
                               },
                               1500);
        // The client's own delay is not the shield's: times count from the first grab showing the list moved
        // (the thorny text one row up, or the clean row in its old place).
        const auto thornyPart = [&](const QImage& image) {
            return image.copy(QRect(0, 0, oldPlace.width(), oldPlace.height()));
        };
        const auto cleanShowing = [&](const QImage& image) {
            return textShowing(clean, image.copy(QRect(0, row, oldPlace.width(), oldPlace.height())));
        };
        std::optional<qint64> scrolledAt;
        for (const Sample& s : run.samples) {
            if (!textCovered(before, thornyPart(s.image)) || cleanShowing(s.image) >= 0.7) {
                scrolledAt = s.at;
                break;
            }
        }
        ASSERT_TRUE(scrolledAt) << "the list never scrolled";
        // The new row is told of (Qt: only by its widgets showing), and that covers the area before any read,
        // unless a whole cover already lay over it for a conversation settling anew (Chromium's page read afresh
        // after the click into it).
        bool settlingSinceScroll = false;
        bool pastScroll = false;
        for (const LogEvent& event : loggedEvents(m_harness.m_logger)) {
            pastScroll = pastScroll || event.name == QStringLiteral("step:scroll");
            settlingSinceScroll =
                settlingSinceScroll || (pastScroll && event.name == QStringLiteral("render") &&
                                        event.fields.value(QStringLiteral("settling")) == QStringLiteral("true"));
        }
        EXPECT_TRUE(m_harness.events(QStringLiteral("coveredOnListChange"), QStringLiteral("native")).size() >
                        listCoversBefore ||
                    settlingSinceScroll)
            << "the list's change was not taken for one";
        RecordProperty("scrollShownMs", int(*scrolledAt));
        Run thornyRun{0, {}};
        for (const Sample& s : run.samples) {
            if (s.at >= *scrolledAt)
                thornyRun.samples.append({s.at - *scrolledAt, thornyPart(s.image), s.panel, s.panelShown});
        }
        const qint64 within = GetParam().chromium ? kScrollCoveredInChromiumMs : kCoveredWithinMs;
        expectCoveredSoonAndAfter(thornyRun, before, "scroll", within);
        // The clean row now in the thorny one's old place: shown whole soon and from then on.
        QString trace;
        std::optional<qint64> lastCovered;
        bool wasCovered = false;
        for (const Sample& s : run.samples) {
            if (s.at < *scrolledAt)
                continue;
            const double showing = cleanShowing(s.image);
            const bool covered = showing < 0.7;
            if (covered != wasCovered || trace.isEmpty())
                trace += QStringLiteral(" %1:%2").arg(s.at - *scrolledAt).arg(showing, 0, 'f', 2);
            wasCovered = covered;
            if (covered)
                lastCovered = s.at - *scrolledAt;
        }
        ASSERT_TRUE(lastCovered.value_or(-1) < thornyRun.samples.last().at)
            << "the clean row stayed covered;" << trace.toStdString();
        const qint64 cleanStalled = stalledBefore(thornyRun.samples, lastCovered.value_or(0));
        RecordProperty("scrollCleanShownMs", lastCovered ? int(*lastCovered + 1) : 0);
        // When the shield laid the cards out again, counted from the list's event.
        const std::vector<LogEvent> laidOut =
            m_harness.events(QStringLiteral("listChangeLaidOut"), QStringLiteral("native"));
        if (!laidOut.empty()) {
            RecordProperty("scrollLaidOutAfterEventMs",
                           laidOut.back().fields.value(QStringLiteral("afterMs")).toStdString());
            RecordProperty("scrollLaidOutAgreed", laidOut.back().fields.value(QStringLiteral("agreed")).toStdString());
        }
        const qint64 cleanWithin = GetParam().chromium ? kScrollCleanShownInChromiumMs : kCoveredWithinMs;
        EXPECT_LE(lastCovered ? *lastCovered + 1 : 0, cleanWithin + cleanStalled)
            << "the clean row in the thorny one's old place was covered until " << lastCovered.value_or(0) << " ms ("
            << cleanStalled << " ms of it this thread was held up);" << trace.toStdString();
        if (GetParam().chromium) {
            EXPECT_EQ(key.exitCode(), 0);
        }
        QGuiApplication::primaryScreen()->grabWindow(0).save(grabs + QStringLiteral("after-scroll.png"));
    }
}

INSTANTIATE_TEST_SUITE_P(Clients, ShieldHoldsOverChatTest,
                         ::testing::Values(HoldCase{.chromium = false, .compositor = false},
                                           HoldCase{.chromium = false, .compositor = true},
                                           HoldCase{.chromium = true, .compositor = false}),
                         [](const ::testing::TestParamInfo<HoldCase>& param) {
                             return std::string(param.param.chromium ? "chromium" : "fixture") +
                                    (param.param.compositor ? "WithCompositor" : "WithoutCompositor");
                         });

} // namespace

namespace {

// The n of a "收到，第n条" message, or 0.
int messageNumber(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^收到，第(\\d+)条$"));
    const QRegularExpressionMatch match = pattern.match(text);
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

// Forwards every event to the harness's log and, right after the shield lifts a list's cover, keeps the rows the
// read it lifted on showed (taken on the main thread's next turn, before another read can land), with the newest
// message the client had added when the cover went on.
class LiftWatch final : public EventLog {
public:
    LiftWatch(EventLog& inner, std::function<QList<ConversationMessage>()> rows)
        : m_inner(inner), m_rows(std::move(rows))
    {}

    void log(const QString& category, const QString& name, LogDetails details = {}) override
    {
        if (name == QLatin1String("coveredOnListChange")) {
            m_addedAtCover = added;
        } else if (name == QLatin1String("listChangeLaidOut")) {
            const qsizetype lift = lifts.size();
            lifts.append({m_addedAtCover, std::nullopt});
            QMetaObject::invokeMethod(
                &m_context, [this, lift] { lifts[lift].rows = m_rows(); }, Qt::QueuedConnection);
        }
        m_inner.log(category, name, std::move(details));
    }

    struct Lift {
        int addedAtCover = 0;
        std::optional<QList<ConversationMessage>> rows;
    };
    int added = 0; // the newest message the client said it added
    QList<Lift> lifts;

private:
    EventLog& m_inner;
    std::function<QList<ConversationMessage>()> m_rows;
    int m_addedAtCover = 0;
    QObject m_context; // a capture still queued when the watch goes is dropped with it
};

class NewMessagesInAQtListTest : public ShieldHoldsOverChatTest {
protected:
    // Outlives the shield, which the fixture stops at its tear-down.
    std::unique_ptr<LiftWatch> m_watch;
};

// Messages arriving one after another in the Qt client's list, which lays each new row out and scrolls to it over
// its next turns: the cover each row's arrival puts over the area lifts only on a read that shows the list with the
// row, never on one of the list as it was, whose cards would lie a row off once the list scrolls.
TEST_P(NewMessagesInAQtListTest, EachNewMessageIsLaidOutOnlyOnceTheReadShowsIt)
{
    m_watch = std::make_unique<LiftWatch>(m_harness.m_logger, [this] {
        const auto& snapshot = wecom().lastSnapshot();
        return snapshot ? snapshot->messages : QList<ConversationMessage>{};
    });
    LiftWatch& watch = *m_watch;
    m_log = &watch;
    startShield();
    ASSERT_TRUE(waitUntil([&] { return folded() && thornyBubble(); }, std::chrono::seconds(30)));
    NativeShieldController& c = wecom();
    const auto quiet = [&] { return waitUntil([&] { return !c.isReading() && !c.readsAfterEventPending(); }); };
    ASSERT_TRUE(quiet());
    constexpr int kMessages = 16;
    for (int n = 1; n <= kMessages; ++n) {
        const QString text = QStringLiteral("收到，第%1条").arg(n);
        mark(QStringLiteral("say"));
        // The client lays the row out and shows it on its next turns, after it said it added it.
        send(QStringLiteral("say ") + text);
        watch.added = n;
        // Shown in the end, covered on the way or not (a client slow to say where the row went is left to the
        // next read).
        ASSERT_TRUE(waitUntil(
            [&] {
                const auto& snapshot = c.lastSnapshot();
                return snapshot && !snapshot->messages.isEmpty() && snapshot->messages.last().text == text;
            },
            std::chrono::seconds(10)))
            << "message " << n << " was never read";
        ASSERT_TRUE(quiet());
    }
    ASSERT_TRUE(waitUntil(
        [&] { return std::ranges::all_of(watch.lifts, [](const auto& lift) { return lift.rows.has_value(); }); }));
    EXPECT_FALSE(watch.lifts.isEmpty()) << "no new row was ever covered";
    QString missed;
    for (const LiftWatch::Lift& lift : std::as_const(watch.lifts)) {
        const int newest = lift.rows->isEmpty() ? 0 : messageNumber(lift.rows->last().text);
        if (newest < lift.addedAtCover)
            missed += QStringLiteral(" %1(read up to %2)").arg(lift.addedAtCover).arg(newest);
    }
    EXPECT_TRUE(missed.isEmpty()) << "of " << watch.lifts.size()
                                  << " covers, lifted on a read without the row added:" << missed.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Clients, NewMessagesInAQtListTest,
                         ::testing::Values(HoldCase{.chromium = false, .compositor = false}),
                         [](const ::testing::TestParamInfo<HoldCase>&) { return std::string("fixture"); });

} // namespace
