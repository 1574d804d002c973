#include "ClientProcess.h"
#include "base/EventLog.h"
#include "platform/gui/X11Connection.h"
#include "platform/gui/X11KeyPoster.h"
#include "platform/gui/X11ReturnHold.h"
#include "platform/gui/X11WindowList.h"
#include "support/RunTask.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QElapsedTimer>
#include <QtCore/QMutex>
#include <QtCore/QRegularExpression>
#include <QtCore/QThread>

#include <gtest/gtest.h>

using namespace wexora;
using namespace wexora::testing;

namespace {

class X11LayersTest : public ::testing::Test {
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
    }

    // A user's key press: xdotool types into whatever window has the focus.
    void typeKey(const QString& key)
    {
        ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), key}), 0);
    }

    // Brings the client to the front with the keyboard focus in it, as a click would.
    void focusClient()
    {
        const auto window = m_x->windowOfProcess(m_client->pid());
        ASSERT_TRUE(window.has_value());
        m_x->requestActivation(*window);
        ASSERT_TRUE(waitUntil([&] { return m_x->hasFocus(*window); }, std::chrono::seconds(10)));
    }

    std::shared_ptr<X11Connection> m_x;
    std::unique_ptr<ClientProcess> m_client;
    quint32 m_window = 0;
};

TEST_F(X11LayersTest, TheWindowListFindsTheClientWithItsPidAndFrame)
{
    X11WindowList list(m_x);
    const auto windows = list.onScreenWindows();
    ASSERT_TRUE(windows.has_value());
    const auto found = std::find_if(windows->begin(), windows->end(),
                                    [&](const WindowInfo& w) { return w.ownerPid == m_client->pid(); });
    ASSERT_NE(found, windows->end());
    // The client area the program asked for, without the window manager's title bar and border.
    EXPECT_EQ(found->bounds.size(), QSizeF(1200, 800));
    EXPECT_GT(found->bounds.top(), 0);
    EXPECT_EQ(found->alpha, 1.0);
    EXPECT_EQ(topWindowOwnerPID(list, found->bounds.center()), m_client->pid());
}

// The list is kept while the desktop is still and read again after each change the window list reports.
TEST_F(X11LayersTest, TheWindowListIsReadAgainOnlyAfterAChange)
{
    X11WindowList list(m_x);
    const auto clientBounds = [&]() -> std::optional<QRectF> {
        const auto windows = list.onScreenWindows();
        if (!windows)
            return std::nullopt;
        for (const WindowInfo& w : *windows) {
            if (w.ownerPid == m_client->pid())
                return w.bounds;
        }
        return std::nullopt;
    };
    const auto first = clientBounds();
    ASSERT_TRUE(first.has_value());
    settle(300); // the window manager's last writes after mapping
    (void)list.onScreenWindows();
    const int reads = list.reads();
    EXPECT_EQ(clientBounds(), first);
    EXPECT_EQ(clientBounds(), first);
    EXPECT_EQ(list.reads(), reads);

    // A move is seen at once by the next question, without the event loop's help.
    const QPoint target = first->topLeft().toPoint() + QPoint(140, 90);
    ASSERT_TRUE(xdotool({QStringLiteral("windowmove"), QString::number(m_window), QString::number(target.x()),
                         QString::number(target.y())}));
    ASSERT_TRUE(waitUntil([&] { return clientBounds() && clientBounds()->topLeft() != first->topLeft(); }));
    EXPECT_GT(list.reads(), reads);
    EXPECT_EQ(clientBounds()->size(), first->size());

    // Minimised: left out.
    ASSERT_TRUE(xdotool({QStringLiteral("windowminimize"), QString::number(m_window)}));
    ASSERT_TRUE(waitUntil([&] { return !clientBounds().has_value(); }));
}

TEST_F(X11LayersTest, PostedKeysReachTheClient)
{
    X11KeyPoster poster(m_x);
    const qsizetype from = m_client->lineCount();
    ASSERT_TRUE(poster.postKey(m_client->pid(), Qt::Key_A));
    ASSERT_TRUE(poster.postKey(m_client->pid(), Qt::Key_Return));
    EXPECT_EQ(m_client->waitForLine(QStringLiteral("return 0 a"), from), QStringLiteral("return 0 a"));
    EXPECT_FALSE(poster.postKey(m_client->pid() + 100000, Qt::Key_A)); // no such window
}

// Two overlapping clients brought to the front in turn: the stacking list and the window list follow what the
// server shows, under any window manager (icewm writes its list top to bottom).
TEST_F(X11LayersTest, TheStackingOrderIsTheServersBottomToTop)
{
    quint32 otherWindow = 0;
    const auto other = startManagedFixtureClient(*m_x, otherWindow);
    ASSERT_NE(other, nullptr);
    const auto first = m_x->windowOfProcess(m_client->pid());
    const auto second = m_x->windowOfProcess(other->pid());
    ASSERT_TRUE(first && second);
    X11WindowList list(m_x);
    struct Case {
        xcb_window_t front;
        xcb_window_t back;
        qint64 frontPid;
    };
    for (const Case& c : {Case{*first, *second, m_client->pid()}, Case{*second, *first, other->pid()},
                          Case{*first, *second, m_client->pid()}}) {
        m_x->requestActivation(c.front);
        ASSERT_TRUE(waitUntil([&] { return stackingIndex(*m_x, c.front) > stackingIndex(*m_x, c.back); },
                              std::chrono::seconds(10)))
            << "the window manager never raised the window";
        // The window manager writes its list after restacking; the order asked for is the one on screen.
        ASSERT_TRUE(waitUntil(
            [&] {
                const auto order = m_x->stackingOrder();
                return order && order->contains(c.front) && order->contains(c.back);
            },
            std::chrono::seconds(10)));
        const QList<xcb_window_t> order = *m_x->stackingOrder();
        EXPECT_GT(order.indexOf(c.front), order.indexOf(c.back));
        // Where both lie, the window list names the one in front.
        const QRect overlap = m_x->clientFrame(c.front)->intersected(*m_x->clientFrame(c.back));
        ASSERT_FALSE(overlap.isEmpty());
        EXPECT_TRUE(waitUntil([&] { return topWindowOwnerPID(list, overlap.center()) == c.frontPid; },
                              std::chrono::seconds(5)));
    }
}

class ReturnHoldTest : public X11LayersTest {
protected:
    void SetUp() override
    {
        X11LayersTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        m_hold = std::make_shared<X11ReturnHold>(std::chrono::milliseconds(400));
        ASSERT_TRUE(m_hold->start([this](const EventTap::KeyEvent& event) {
            m_lastKey = event.key;
            m_lastModifiers = event.modifiers.toInt();
            ++m_decisions;
            // The guard's rule: a modified Return is not a send.
            if (event.modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
                return false;
            }
            if (m_freeze) {
                QThread::msleep(4000);
            }
            return m_swallow.load();
        }));
        m_hold->watch(m_client->pid());
        ASSERT_TRUE(waitUntil([&] { return m_hold->grabbedWindows() > 0; }));
        focusClient();
    }

    void TearDown() override
    {
        if (m_hold) {
            m_hold->stop();
        }
    }

    // Lines after `from` that report a Return.
    qsizetype returnsSince(qsizetype from)
    {
        qsizetype count = 0;
        const QStringList all = m_client->lines(QString());
        for (qsizetype i = from; i < all.size(); ++i) {
            count += all[i].startsWith(QLatin1String("return ")) ? 1 : 0;
        }
        return count;
    }

    std::shared_ptr<X11ReturnHold> m_hold;
    std::atomic<int> m_decisions = 0;
    std::atomic<Qt::Key> m_lastKey = Qt::Key_unknown;
    std::atomic<int> m_lastModifiers = 0;
    std::atomic<bool> m_swallow = true;
    std::atomic<bool> m_freeze = false;
};

TEST_F(ReturnHoldTest, AHeldReturnIsSwallowedThenRepostedOnce)
{
    const qsizetype from = m_client->lineCount();
    typeKey(QStringLiteral("Return"));
    ASSERT_TRUE(waitUntil([&] { return m_decisions.load() == 1; }));
    // Nothing reached the client; a marker key shows later keys do arrive.
    X11KeyPoster poster(m_x, m_hold);
    ASSERT_TRUE(poster.postKey(m_client->pid(), Qt::Key_A));
    ASSERT_TRUE(poster.postKey(m_client->pid(), Qt::Key_Return)); // the guard's re-post
    EXPECT_EQ(m_client->waitForLine(QStringLiteral("return "), from), QStringLiteral("return 0 a"));
    (void)waitUntil([] { return false; }, std::chrono::milliseconds(300)); // room for a second Return
    EXPECT_EQ(returnsSince(from), 1);
    EXPECT_EQ(m_decisions.load(), 1); // the re-post passed without a decision
}

TEST_F(ReturnHoldTest, AReturnLetThroughReachesTheClientOnce)
{
    m_swallow = false;
    const qsizetype from = m_client->lineCount();
    typeKey(QStringLiteral("Return"));
    EXPECT_EQ(m_client->waitForLine(QStringLiteral("return "), from), QStringLiteral("return 0 "));
    (void)waitUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(returnsSince(from), 1);
    EXPECT_EQ(m_decisions.load(), 1);
}

TEST_F(ReturnHoldTest, ShiftReturnPassesAtOnce)
{
    const qsizetype from = m_client->lineCount();
    typeKey(QStringLiteral("shift+Return"));
    EXPECT_EQ(m_client->waitForLine(QStringLiteral("return "), from), QStringLiteral("return 1 "));
    EXPECT_EQ(returnsSince(from), 1);
}

TEST_F(ReturnHoldTest, TheDecisionSeesQtKeysWithCtrlAsTheCommandKey)
{
    m_swallow = false;
    typeKey(QStringLiteral("ctrl+Return"));
    ASSERT_TRUE(waitUntil([&] { return m_decisions.load() == 1; }));
    EXPECT_EQ(m_lastKey.load(), Qt::Key_Return);
    EXPECT_EQ(m_lastModifiers.load(), int(kCommandModifier));
    typeKey(QStringLiteral("KP_Enter"));
    ASSERT_TRUE(waitUntil([&] { return m_decisions.load() == 2; }));
    EXPECT_EQ(m_lastKey.load(), Qt::Key_Enter);
    EXPECT_EQ(m_lastModifiers.load(), 0);
}

TEST_F(ReturnHoldTest, AFrozenDecisionReplaysTheKeyAfterTheTimeout)
{
    m_freeze = true;
    const qsizetype from = m_client->lineCount();
    QElapsedTimer timer;
    timer.start();
    typeKey(QStringLiteral("Return"));
    // The decision would swallow, but it comes too late: the key went on at the time-out.
    EXPECT_EQ(m_client->waitForLine(QStringLiteral("return "), from), QStringLiteral("return 0 "));
    EXPECT_LT(timer.elapsed(), 3000); // the time-out is 400 ms; the frozen decision takes 4 s
    (void)waitUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(returnsSince(from), 1);
}

TEST_F(ReturnHoldTest, KeysOfOtherWindowsAreNotHeld)
{
    m_hold->watch(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return m_hold->grabbedWindows() == 0; }));
    const qsizetype from = m_client->lineCount();
    typeKey(QStringLiteral("Return"));
    EXPECT_EQ(m_client->waitForLine(QStringLiteral("return "), from), QStringLiteral("return 0 "));
    EXPECT_EQ(m_decisions.load(), 0);
}

// The names of the events the hold logs, from its thread.
class HoldDropLog final : public EventLog {
public:
    void log(const QString&, const QString& name, LogDetails) override
    {
        QMutexLocker lock(&m_mutex);
        m_names.append(name);
    }
    QStringList names() const
    {
        QMutexLocker lock(&m_mutex);
        return m_names;
    }

private:
    mutable QMutex m_mutex;
    QStringList m_names;
};

// A second client takes the focus while a Return held in the first waits for its decision.
class ReturnHoldFocusTest : public X11LayersTest {
protected:
    void SetUp() override
    {
        X11LayersTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_other = startManagedFixtureClient(*m_x, m_otherWindow);
        ASSERT_NE(m_other, nullptr);
        // A time-out far beyond the test's steps: the pass below is the decision's, not the time-out's.
        m_hold = std::make_shared<X11ReturnHold>(std::chrono::milliseconds(20000), &m_log);
        ASSERT_TRUE(m_hold->start([this](const EventTap::KeyEvent& event) {
            // A held click is swallowed once let go; keys pass.
            const bool click = event.leftButton.has_value();
            ++(click ? m_clickDecisions : m_decisions);
            const QDeadlineTimer cap(15000);
            while (!(click ? m_releaseClick : m_release) && !cap.hasExpired())
                QThread::msleep(5);
            return click;
        }));
        m_hold->watch(m_client->pid());
        ASSERT_TRUE(waitUntil([&] { return m_hold->grabbedWindows() > 0; }));
        focusClient();
    }

    void TearDown() override
    {
        m_release = true;
        m_releaseClick = true;
        if (m_hold)
            m_hold->stop();
    }

    std::unique_ptr<ClientProcess> m_other;
    quint32 m_otherWindow = 0;
    HoldDropLog m_log;
    std::shared_ptr<X11ReturnHold> m_hold;
    std::atomic<int> m_decisions = 0;
    std::atomic<bool> m_release = false;
    std::atomic<int> m_clickDecisions = 0;
    std::atomic<bool> m_releaseClick = false;
};

TEST_F(ReturnHoldFocusTest, AKeyPassedAfterTheFocusMovedReachesNeitherWindow)
{
    const qsizetype fromHeld = m_client->lineCount();
    const qsizetype fromOther = m_other->lineCount();
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    ASSERT_TRUE(waitUntil([&] { return m_decisions.load() == 1; }, std::chrono::seconds(10)));
    // The user switches windows while the decision hangs; then it lets the key pass.
    const auto other = m_x->windowOfProcess(m_other->pid());
    ASSERT_TRUE(other.has_value());
    m_x->requestActivation(*other);
    ASSERT_TRUE(waitUntil([&] { return m_x->hasFocus(*other); }, std::chrono::seconds(10)));
    m_release = true;
    ASSERT_TRUE(
        waitUntil([&] { return m_log.names().contains(QStringLiteral("heldKeyDropped")); }, std::chrono::seconds(10)));

    // Back in the first client a Return passes as usual: it is the only one either client saw, so the
    // dropped one went nowhere (keys arrive in order).
    focusClient();
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    EXPECT_EQ(m_client->waitForLine(QStringLiteral("return "), fromHeld), QStringLiteral("return 0 "));
    EXPECT_EQ(m_decisions.load(), 2);
    const QRegularExpression returnLine(QStringLiteral("^return "));
    EXPECT_EQ(m_client->lines(QString()).mid(fromHeld).filter(returnLine).size(), 1);
    EXPECT_TRUE(m_other->lines(QString()).mid(fromOther).filter(returnLine).isEmpty());
    EXPECT_EQ(m_log.names().count(QStringLiteral("heldKeyDropped")), 1);
}

TEST_F(ReturnHoldFocusTest, AKeyReadOnlyAfterTheFocusMovedReachesNeitherWindow)
{
    // The hold's thread is busy with a click on the client while the user presses Return there and switches
    // windows: it reads the press only once the other client has the focus, as on a loaded machine.
    m_release = true;
    const qsizetype fromHeld = m_client->lineCount();
    const qsizetype fromOther = m_other->lineCount();
    const auto held = m_x->windowOfProcess(m_client->pid());
    ASSERT_TRUE(held.has_value());
    ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(*held),
                         QStringLiteral("60"), QStringLiteral("60"), QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(waitUntil([&] { return m_clickDecisions.load() == 1; }, std::chrono::seconds(10)));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    const auto other = m_x->windowOfProcess(m_other->pid());
    ASSERT_TRUE(other.has_value());
    m_x->requestActivation(*other);
    ASSERT_TRUE(waitUntil([&] { return m_x->hasFocus(*other); }, std::chrono::seconds(10)));
    m_releaseClick = true;
    ASSERT_TRUE(waitUntil([&] { return m_decisions.load() == 1; }, std::chrono::seconds(10)));
    ASSERT_TRUE(
        waitUntil([&] { return m_log.names().contains(QStringLiteral("heldKeyDropped")); }, std::chrono::seconds(10)))
        << "logged: " << m_log.names().join(u' ').toStdString();

    // As above: the next Return in the first client is the only one either client saw.
    focusClient();
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    EXPECT_EQ(m_client->waitForLine(QStringLiteral("return "), fromHeld), QStringLiteral("return 0 "));
    const QRegularExpression returnLine(QStringLiteral("^return "));
    EXPECT_EQ(m_client->lines(QString()).mid(fromHeld).filter(returnLine).size(), 1);
    EXPECT_TRUE(m_other->lines(QString()).mid(fromOther).filter(returnLine).isEmpty());
}

TEST_F(ReturnHoldFocusTest, AKeyPassedWithTheFocusUnmovedReachesItsWindow)
{
    m_release = true;
    const qsizetype from = m_client->lineCount();
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    EXPECT_EQ(m_client->waitForLine(QStringLiteral("return "), from), QStringLiteral("return 0 "));
    EXPECT_TRUE(m_log.names().isEmpty());
}

} // namespace
