#include "ClientProcess.h"
#include "platform/gui/ClickThroughOverlay.h"
#include "platform/gui/X11Connection.h"
#include "platform/gui/X11EventMonitors.h"
#include "platform/gui/X11HotKeys.h"
#include "platform/gui/X11WindowList.h"
#include "platform/gui/X11Workspace.h"
#include "support/RunTask.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QMouseEvent>
#include <QtGui/QScreen>
#include <QtWidgets/QWidget>

#include <cstdlib>
#include <gtest/gtest.h>
#include <xcb/xtest.h>

using namespace wexora;
using namespace wexora::testing;

namespace {

// The screen as the user sees it, written beside the test's other output for a look.
QImage grabScreen(const QString& name)
{
    const QImage image = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    const QString folder = QDir::current().filePath(QStringLiteral("desktop-grabs"));
    QDir().mkpath(folder);
    image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    return image;
}

// The events as text, for a failure's message.
std::string describe(const QList<EventMonitors::MouseEvent>& events)
{
    std::string text;
    for (const EventMonitors::MouseEvent& e : events) {
        text += std::to_string(int(e.kind)) + "/" + std::to_string(int(e.button)) + "@" +
                (e.location ? std::to_string(e.location->x()) + "," + std::to_string(e.location->y()) : "-") + " ";
    }
    return text;
}

class X11DesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!hasDesktop()) {
            GTEST_SKIP() << "needs the desktop run-in-desktop provides";
        }
        m_x = X11Connection::open();
        ASSERT_NE(m_x, nullptr);
        m_client = startManagedFixtureClient(*m_x, m_window);
        ASSERT_NE(m_client, nullptr);
        m_x->requestActivation(m_window);
        ASSERT_TRUE(waitUntil([&] { return m_x->activeWindow() == m_window; }));
        m_frame = *m_x->clientFrame(m_window);
    }

    void TearDown() override
    {
        // A test that stopped with the button down would turn the next test's clicks into drags.
        if (m_x) {
            auto* pointer =
                xcb_query_pointer_reply(m_x->connection(), xcb_query_pointer(m_x->connection(), m_x->root()), nullptr);
            if (pointer && (pointer->mask & XCB_KEY_BUT_MASK_BUTTON_1)) {
                (void)xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
            }
            std::free(pointer);
        }
    }

    // A device's motion, as a user's hand makes it (xdotool warps the pointer, which no device reports).
    void moveDevice(QPoint to)
    {
        xcb_test_fake_input(m_x->connection(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_x->root(), int16_t(to.x()),
                            int16_t(to.y()), 0);
        xcb_flush(m_x->connection());
    }

    std::shared_ptr<X11Connection> m_x;
    std::unique_ptr<ClientProcess> m_client;
    quint32 m_window = 0;
    QRect m_frame;
};

// A panel of ours over the client's message area (the fixture's table sits in its middle).
class Panel : public QWidget {
public:
    Panel()
    {
        setStyleSheet(QStringLiteral("background: rgb(255, 0, 0)"));
        ClickThroughOverlay::prepare(this);
    }
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

TEST_F(X11DesktopTest, TheWindowListNamesWindowsAndOwnersAndLeavesOurPanelsOut)
{
    Panel panel;
    ClickThroughOverlay overlay(
        &panel, [](const QRect& frame) { return QRect(frame.topLeft() + QPoint(600, 300), QSize(200, 100)); });
    panel.show();
    ASSERT_TRUE(overlay.follow(m_window));
    ASSERT_TRUE(waitUntil([&] { return m_x->isViewable(quint32(panel.winId())); }));

    const auto windows = X11WindowList(m_x).onScreenWindows();
    ASSERT_TRUE(windows.has_value());
    const auto client = std::find_if(windows->begin(), windows->end(),
                                     [&](const WindowInfo& w) { return w.ownerPid == m_client->pid(); });
    ASSERT_NE(client, windows->end());
    EXPECT_EQ(client->windowId, m_window);
    EXPECT_EQ(client->ownerName.compare(QStringLiteral("wexora_fixture_chat_client"), Qt::CaseInsensitive), 0)
        << client->ownerName.toStdString();
    for (const WindowInfo& w : *windows) {
        EXPECT_NE(w.windowId, quint32(panel.winId()));
        EXPECT_NE(w.ownerPid, QCoreApplication::applicationPid());
    }
    // The panel over the client hides nothing from the question who is under a point.
    EXPECT_EQ(topWindowOwnerPID(X11WindowList(m_x), QPointF(panel.geometry().center())), m_client->pid());
}

TEST_F(X11DesktopTest, GlobalMonitorsSeeClicksAndDragsOnOtherWindowsWithTheirPlace)
{
    X11EventMonitors monitors;
    QList<EventMonitors::MouseEvent> global;
    QList<EventMonitors::MouseEvent> local;
    const int globalToken = monitors.addGlobalMonitor([&](const EventMonitors::MouseEvent& e) { global.append(e); });
    ASSERT_NE(globalToken, 0);
    ASSERT_NE(monitors.addLocalMonitor([&](const EventMonitors::MouseEvent& e) { local.append(e); }), 0);

    const QPoint point = m_frame.topLeft() + QPoint(300, 400);
    ASSERT_TRUE(clickAt(point));
    ASSERT_TRUE(waitUntil([&] { return global.size() >= 2; }));
    EXPECT_EQ(global[0].kind, EventMonitors::Kind::down);
    EXPECT_EQ(global[0].button, EventMonitors::Button::left);
    EXPECT_EQ(global[0].location, QPointF(point));
    EXPECT_EQ(global[1].kind, EventMonitors::Kind::up);
    EXPECT_EQ(monitors.pointerLocation(), QPointF(point));

    // A drag: the button held is seen, motion reports the pointer's place, the release ends it.
    global.clear();
    ASSERT_TRUE(xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}));
    ASSERT_TRUE(waitUntil([&] { return global.size() == 1; }));
    EXPECT_EQ(monitors.pressedButtons(), Qt::LeftButton);
    const QPoint end = point + QPoint(80, 30);
    // The monitor asks for motion once it has seen the press, on a connection of its own, and the server may
    // take a first move from ours before that request: move on until a drag is told, then to the end.
    int wiggle = 0;
    ASSERT_TRUE(waitUntil([&] {
        moveDevice(point + QPoint(40 + (++wiggle % 2), 10));
        return global.last().kind == EventMonitors::Kind::dragged;
    })) << describe(global);
    moveDevice(end);
    ASSERT_TRUE(waitUntil([&] {
        return global.last().kind == EventMonitors::Kind::dragged && global.last().location == QPointF(end);
    })) << describe(global);
    ASSERT_TRUE(xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
    ASSERT_TRUE(waitUntil([&] { return global.last().kind == EventMonitors::Kind::up; }));
    EXPECT_EQ(monitors.pressedButtons(), Qt::NoButton);
    // Without a button held, moving tells nothing.
    const qsizetype after = global.size();
    moveDevice(point);
    settle();
    EXPECT_EQ(global.size(), after);
    ASSERT_TRUE(xdotool({QStringLiteral("click"), QStringLiteral("3")}));
    ASSERT_TRUE(waitUntil([&] { return global.size() == after + 2; }));
    EXPECT_EQ(global[after].button, EventMonitors::Button::right);
    EXPECT_TRUE(local.isEmpty());

    // A click on a window of ours is local, not global.
    QWidget own;
    own.resize(300, 200);
    own.show();
    ASSERT_TRUE(waitUntil([&] { return m_x->windowOfProcess(QCoreApplication::applicationPid()).has_value(); }));
    m_x->requestActivation(*m_x->windowOfProcess(QCoreApplication::applicationPid()));
    settle();
    global.clear();
    const QPoint ours = own.geometry().center();
    ASSERT_TRUE(clickAt(ours));
    ASSERT_TRUE(waitUntil([&] { return local.size() >= 2; }));
    EXPECT_EQ(local[0].kind, EventMonitors::Kind::down);
    EXPECT_EQ(local[0].location, QPointF(ours));
    settle();
    EXPECT_TRUE(global.isEmpty());

    monitors.removeMonitor(globalToken);
    ASSERT_TRUE(clickAt(point));
    settle();
    EXPECT_TRUE(global.isEmpty());
}

TEST_F(X11DesktopTest, ControlAltKeysFireWithShiftAndNotWhileWeAreInFront)
{
    X11HotKeys hotKeys;
    int fired = 0;
    int mainKeyFired = 0;
    const QKeyCombination keys = kCommandModifier | Qt::AltModifier | Qt::Key_J;
    ASSERT_EQ(hotKeys.registerHotKey(
                  keys, [&] { ++fired; }, HotKeyReach::otherApplications),
              0);
    ASSERT_EQ(hotKeys.registerHotKey(kCommandModifier | Qt::ShiftModifier | Qt::Key_H, [&] { ++mainKeyFired; }), 0);
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+j")}));
    ASSERT_TRUE(waitUntil([&] { return fired == 1; }));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+shift+j")}));
    ASSERT_TRUE(waitUntil([&] { return fired == 2; }));

    // Our own window in front: the press is not for us.
    X11Workspace workspace;
    QWidget own;
    own.resize(300, 200);
    own.show();
    ASSERT_TRUE(waitUntil([&] { return m_x->windowOfProcess(QCoreApplication::applicationPid()).has_value(); }));
    workspace.activate({.pid = QCoreApplication::applicationPid()});
    ASSERT_TRUE(waitUntil([&] { return workspace.isSelfActive(); }));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+j")}));
    // A key for any window still acts; the press before it was taken first, so it was not for us.
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+h")}));
    ASSERT_TRUE(waitUntil([&] { return mainKeyFired == 1; }));
    EXPECT_EQ(fired, 2);

    // Given back, both forms are free for anyone.
    m_x->requestActivation(m_window);
    ASSERT_TRUE(waitUntil([&] { return !workspace.isSelfActive(); }));
    hotKeys.unregisterHotKey(keys);
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+j")}));
    settle();
    EXPECT_EQ(fired, 2);
    X11HotKeys other;
    EXPECT_EQ(other.registerHotKey(keys, [] {}), 0);
    X11HotKeys third;
    EXPECT_EQ(
        third.registerHotKey(QKeyCombination(kCommandModifier | Qt::AltModifier | Qt::ShiftModifier, Qt::Key_J), [] {}),
        X11HotKeys::kTaken); // other's Shift form
}

TEST_F(X11DesktopTest, AHeldCombinationFiresOnceHoweverLongTheKeyRepeats)
{
    X11HotKeys hotKeys;
    int fired = 0;
    ASSERT_EQ(hotKeys.registerHotKey(
                  kCommandModifier | Qt::AltModifier | Qt::Key_J, [&] { ++fired; }, HotKeyReach::otherApplications),
              0);
    ASSERT_TRUE(xdotool({QStringLiteral("keydown"), QStringLiteral("ctrl+alt+j")}));
    // The server repeats the held key; every repeat reaches the watch and is left alone.
    const bool repeated = waitUntil([&] { return hotKeys.repeatsIgnored() >= 3; }, std::chrono::seconds(10));
    ASSERT_TRUE(xdotool({QStringLiteral("keyup"), QStringLiteral("ctrl+alt+j")}));
    ASSERT_TRUE(repeated);
    settle();
    EXPECT_EQ(fired, 1);
    // Released and pressed again: a new press.
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+j")}));
    ASSERT_TRUE(waitUntil([&] { return fired == 2; }));
}

TEST_F(X11DesktopTest, ThePanelsShapesLetClicksAndPixelsThroughItsHoles)
{
    Panel panel;
    const auto placement = [](const QRect& frame) {
        return QRect(frame.topLeft() + QPoint(620, 460), QSize(200, 100));
    };
    ClickThroughOverlay overlay(&panel, placement);
    panel.show();
    ASSERT_TRUE(overlay.follow(m_window));
    ASSERT_TRUE(waitUntil([&] { return panel.geometry() == placement(m_frame); }));
    // The left half takes clicks and is drawn; the right half is a hole.
    const QRegion solid(0, 0, 100, 100);
    ASSERT_TRUE(overlay.setInputRegion(solid));
    // The desktop run-in-desktop makes has no compositing manager.
    ASSERT_FALSE(overlay.compositingManagerRunning());
    ASSERT_TRUE(overlay.setShownRegion(solid));
    settle();

    const QPoint inSolid = panel.geometry().topLeft() + QPoint(50, 50);
    const QPoint inHole = panel.geometry().topLeft() + QPoint(150, 50);
    const QImage shot = grabScreen(QStringLiteral("panel-shapes"));
    EXPECT_EQ(shot.pixelColor(inSolid), QColor(255, 0, 0));
    EXPECT_NE(shot.pixelColor(inHole), QColor(255, 0, 0));

    const qsizetype from = m_client->lineCount();
    ASSERT_TRUE(clickAt(inHole));
    EXPECT_EQ(m_client->waitForLine(QStringLiteral("click "), from, 3000),
              QStringLiteral("click %1 %2").arg(inHole.x()).arg(inHole.y()))
        << panel.presses;
    const qsizetype solidFrom = m_client->lineCount();
    ASSERT_TRUE(clickAt(inSolid));
    ASSERT_TRUE(waitUntil([&] { return panel.presses == 1; }));
    EXPECT_EQ(m_client->waitForLine(QStringLiteral("click "), solidFrom, 300), QString());

    // Hidden and shown again, the shapes stay.
    panel.hide();
    panel.show();
    ASSERT_TRUE(waitUntil([&] { return m_x->isViewable(quint32(panel.winId())); }));
    settle();
    ASSERT_TRUE(clickAt(inSolid));
    ASSERT_TRUE(waitUntil([&] { return panel.presses == 2; }));

    // An empty input region lets every click through.
    ASSERT_TRUE(overlay.setInputRegion(QRegion()));
    settle();
    const qsizetype emptyFrom = m_client->lineCount();
    ASSERT_TRUE(clickAt(inSolid));
    EXPECT_EQ(m_client->waitForLine(QStringLiteral("click "), emptyFrom),
              QStringLiteral("click %1 %2").arg(inSolid.x()).arg(inSolid.y()));
    EXPECT_EQ(panel.presses, 2);
}

TEST_F(X11DesktopTest, WithACompositingManagerThePanelKeepsItsWholeShape)
{
    Panel panel;
    const auto placement = [](const QRect& frame) {
        return QRect(frame.topLeft() + QPoint(620, 460), QSize(200, 100));
    };
    ClickThroughOverlay overlay(&panel, placement);
    panel.show();
    ASSERT_TRUE(overlay.follow(m_window));
    ASSERT_TRUE(waitUntil([&] { return panel.geometry() == placement(m_frame); }));
    const QPoint inHole = panel.geometry().topLeft() + QPoint(150, 50);
    // The shape is given once, before any compositing manager runs; what follows must reshape the panel by
    // itself, or a still panel would keep a black square (or a cut) for as long as it stays still.
    ASSERT_FALSE(overlay.compositingManagerRunning());
    ASSERT_TRUE(overlay.setShownRegion(QRegion(0, 0, 100, 100)));
    settle();
    EXPECT_NE(grabScreen(QStringLiteral("panel-shape-before-compositor")).pixelColor(inHole), QColor(255, 0, 0));

    // What a compositing manager does first: own the screen's selection. A window of ours, then a client of
    // its own, stand in for one; the first goes away by its window's end, the second by its client's.
    const xcb_atom_t selection = m_x->atom("_NET_WM_CM_S0");
    for (const bool byClientClose : {false, true}) {
        SCOPED_TRACE(byClientClose ? "owner client closes" : "owner window destroyed");
        std::shared_ptr<X11Connection> owning = byClientClose ? std::shared_ptr(X11Connection::open()) : m_x;
        ASSERT_NE(owning, nullptr);
        xcb_connection_t* c = owning->connection();
        const xcb_window_t owner = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, owner, owning->root(), 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_set_selection_owner(c, owner, selection, XCB_CURRENT_TIME);
        xcb_flush(c);
        ASSERT_TRUE(waitUntil([&] { return overlay.compositingManagerRunning(); }));
        settle();
        // Blending is the compositor's: the window is not cut (this opaque panel shows whole).
        EXPECT_EQ(grabScreen(QStringLiteral("panel-shape-with-compositor")).pixelColor(inHole), QColor(255, 0, 0));

        // It goes away: the hole is cut again.
        if (byClientClose) {
            owning.reset();
        } else {
            xcb_destroy_window(c, owner);
            xcb_flush(c);
        }
        ASSERT_TRUE(waitUntil([&] { return !overlay.compositingManagerRunning(); }));
        settle();
        EXPECT_NE(grabScreen(QStringLiteral("panel-shape-without-compositor")).pixelColor(inHole), QColor(255, 0, 0));
    }
}

TEST_F(X11DesktopTest, ThePanelStaysJustAboveItsClientAndUnderWindowsRaisedOverIt)
{
    Panel panel;
    const auto placement = [](const QRect& frame) {
        return QRect(frame.topLeft() + QPoint(620, 460), QSize(200, 100));
    };
    ClickThroughOverlay overlay(&panel, placement);
    panel.show();
    ASSERT_TRUE(overlay.follow(m_window));
    ASSERT_TRUE(
        waitUntil([&] { return stackingIndex(*m_x, quint32(panel.winId())) == stackingIndex(*m_x, m_window) + 1; }));

    // Another client raised over the chat covers the panel too.
    const auto other = startFixtureClient();
    const quint32 otherWindow = windowIdOf(*other);
    ASSERT_TRUE(waitUntil([&] { return m_x->windowOfProcess(other->pid()).has_value(); }));
    other->process().write(QStringLiteral("move %1 %2\n").arg(m_frame.x() + 300).arg(m_frame.y() + 200).toUtf8());
    m_x->requestActivation(otherWindow);
    ASSERT_TRUE(waitUntil([&] { return m_x->activeWindow() == otherWindow; }));
    ASSERT_TRUE(waitUntil([&] {
        return stackingIndex(*m_x, otherWindow) > stackingIndex(*m_x, quint32(panel.winId())) &&
               stackingIndex(*m_x, quint32(panel.winId())) == stackingIndex(*m_x, m_window) + 1;
    }));
    // The other client's move and repaint come when a loaded machine gets to them: the panel's place shows covered
    // once they have, and would stay red for good with the panel above.
    EXPECT_TRUE(waitUntil(
        [&] {
            return grabScreen(QStringLiteral("panel-under-raised-window")).pixelColor(panel.geometry().center()) !=
                   QColor(255, 0, 0);
        },
        std::chrono::seconds(20)))
        << "the panel shows over the window raised above its client";

    // The chat raised again brings its panel with it.
    m_x->requestActivation(m_window);
    ASSERT_TRUE(waitUntil([&] {
        return stackingIndex(*m_x, quint32(panel.winId())) == stackingIndex(*m_x, m_window) + 1 &&
               stackingIndex(*m_x, m_window) > stackingIndex(*m_x, otherWindow);
    }));
    settle();
    const QImage raised = grabScreen(QStringLiteral("panel-over-raised-client"));
    EXPECT_EQ(raised.pixelColor(panel.geometry().center()), QColor(255, 0, 0));
}

// The rant entry and the pet tile are kept above the shield's panel, the panel above the chat. Another window
// brought to the front and then a click into the chat: the window manager raises the chat over all three, the
// panel goes back above it, and so must what rides on the panel, though the panel's neighbour below is the same
// window as before.
TEST_F(X11DesktopTest, WhatIsKeptAboveThePanelComesBackAboveWhenAClickRaisesTheClient)
{
    Panel panel;
    panel.setGeometry(QRect(m_frame.topLeft() + QPoint(620, 460), QSize(200, 100)));
    ClickThroughOverlay overlay(&panel, [&panel](const QRect&) { return panel.geometry(); });
    Panel entry;
    entry.setGeometry(QRect(m_frame.topLeft() + QPoint(640, 480), QSize(60, 30)));
    ClickThroughOverlay entryOverlay(&entry, [&entry](const QRect&) { return entry.geometry(); });
    panel.show();
    ASSERT_TRUE(overlay.keepAbove(m_window));
    entry.show();
    ASSERT_TRUE(entryOverlay.keepAbove(quint32(panel.winId())));
    const auto order = [&] {
        return QStringLiteral("client %1, panel %2, entry %3")
            .arg(stackingIndex(*m_x, m_window))
            .arg(stackingIndex(*m_x, quint32(panel.winId())))
            .arg(stackingIndex(*m_x, quint32(entry.winId())))
            .toStdString();
    };
    const auto inOrder = [&] {
        const int client = stackingIndex(*m_x, m_window);
        const int below = stackingIndex(*m_x, quint32(panel.winId()));
        const int above = stackingIndex(*m_x, quint32(entry.winId()));
        return client >= 0 && below > client && above > below;
    };
    ASSERT_TRUE(waitUntil(inOrder)) << order();

    // Another client in front over part of the chat, away from the panels.
    const auto other = startFixtureClient();
    const quint32 otherWindow = windowIdOf(*other);
    ASSERT_TRUE(waitUntil([&] { return m_x->windowOfProcess(other->pid()).has_value(); }));
    const qsizetype from = other->lineCount();
    other->process().write(QStringLiteral("move %1 %2\n").arg(m_frame.x() + 900).arg(m_frame.y() + 40).toUtf8());
    ASSERT_FALSE(other->waitForLine(QStringLiteral("done move"), from).isEmpty());
    for (int round = 0; round < 3; ++round) {
        m_x->requestActivation(otherWindow);
        ASSERT_TRUE(waitUntil([&] { return stackingIndex(*m_x, otherWindow) > stackingIndex(*m_x, m_window); }));
        // A user's click into the chat, away from the panels and the other window.
        ASSERT_TRUE(clickAt(m_frame.topLeft() + QPoint(200, 300 + 40 * round)));
        ASSERT_TRUE(waitUntil([&] { return stackingIndex(*m_x, m_window) > stackingIndex(*m_x, otherWindow); }));
        EXPECT_TRUE(waitUntil(inOrder)) << "click " << round << ": " << order();
    }
    settle();
    EXPECT_TRUE(inOrder()) << order();
    const QImage screen = grabScreen(QStringLiteral("entry-over-clicked-client"));
    EXPECT_EQ(screen.pixelColor(entry.geometry().center()), QColor(255, 0, 0));
}

} // namespace
