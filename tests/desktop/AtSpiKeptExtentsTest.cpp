// Where things are on screen, kept between reads of a still chat, and a still chat's last read handed out
// again: a scroll, a new or edited message and a window move show in the very next read exactly as a read
// from scratch sees them, in the Qt fixture client and in a web page in Chromium.
#include "ClientProcess.h"
#include "chatapps/AXHelpers.h"
#include "chatapps/NativeConversationSource.h"
#include "doubles/ManualClock.h"
#include "platform/AXNames.h"
#include "platform/AtSpiAccessibility.h"
#include "platform/gui/X11Connection.h"
#include "support/RunTask.h"
#include "support/TempDir.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <tuple>

using namespace wexora;
using namespace wexora::testing;

namespace {

struct Read {
    QList<ConversationMessage> messages; // texts, senders, bubble and row frames
    QList<QRectF> rowFrames;
    std::optional<QRectF> visibleFrame;
    qint64 calls = 0;
    bool reused = false; // the layer saw no change: the source handed out its last read
};

// A warm layer that keeps what it read of the client and a cold one that keeps nothing, each with its source.
class KeptExtentsTest : public ::testing::Test {
protected:
    // What shows that a change was seen at all (else a comparison with the cold read would hold without it).
    static bool rowsMoved(const Read& before, const Read& after)
    {
        return !after.rowFrames.isEmpty() && after.rowFrames != before.rowFrames;
    }
    static std::function<bool(const Read&, const Read&)> hasText(const QString& text)
    {
        return [text](const Read&, const Read& after) {
            return std::ranges::any_of(after.messages, [&](const ConversationMessage& m) { return m.text == text; });
        };
    }

    void makeSources(const QString& reader)
    {
        m_warmAx = AtSpiAccessibility::create();
        m_coldAx = AtSpiAccessibility::create();
        // The accessibility bus may take a while to come up on a loaded machine.
        ASSERT_TRUE(waitUntil([&] { return m_warmAx->isProcessTrusted(); }, std::chrono::seconds(60)));
        m_warm = std::make_unique<NativeConversationSource>(m_warmAx, m_client->pid(), reader, m_clock);
        m_cold = std::make_unique<NativeConversationSource>(m_coldAx, m_client->pid(), reader, m_clock);
        ASSERT_TRUE(waitUntil([&] { return coldRead().has_value(); }, std::chrono::seconds(60)));
        QThread::msleep(1000); // the client now knows of the layers' event registrations
    }

    static std::optional<Read> readWith(NativeConversationSource& source, AtSpiAccessibility& ax)
    {
        const qint64 before = ax.callCount();
        const auto result = source.read();
        if (!result.snapshot || result.snapshot->messages.isEmpty()) {
            return std::nullopt;
        }
        return Read{result.snapshot->messages, result.snapshot->rowFrames, result.snapshot->visibleFrame,
                    ax.callCount() - before, result.reused};
    }
    std::optional<Read> warmRead() { return readWith(*m_warm, *m_warmAx); }
    // A read with an answer: on a loaded machine one may run out of its time and is made again.
    static std::optional<Read> answered(const std::function<std::optional<Read>()>& read)
    {
        std::optional<Read> result;
        (void)waitUntil([&] { return (result = read()).has_value(); }, std::chrono::seconds(60));
        return result;
    }
    // A read by a second layer that keeps nothing: what the client shows now.
    std::optional<Read> coldRead()
    {
        m_coldAx->clearCache();
        m_cold->invalidate(true);
        return readWith(*m_cold, *m_coldAx);
    }
    // Reads a few times past the moment one read's answers serve the next, so the warm layer keeps
    // every place it can.
    std::optional<Read> settle()
    {
        std::optional<Read> last;
        for (int i = 0; i < 3; ++i) {
            QThread::msleep(200);
            last = warmRead();
        }
        return last ? last : answered([&] { return warmRead(); });
    }
    bool tell(const QString& command)
    {
        const qsizetype from = m_client->lineCount();
        m_client->process().write((command + QLatin1Char('\n')).toUtf8());
        return !m_client->waitForLine(QStringLiteral("done ") + command, from).isEmpty();
    }

    ManualClock m_clock;
    TempDir m_profile;
    std::unique_ptr<ClientProcess> m_client;
    std::shared_ptr<AtSpiAccessibility> m_warmAx;
    std::shared_ptr<AtSpiAccessibility> m_coldAx;
    std::unique_ptr<NativeConversationSource> m_warm;
    std::unique_ptr<NativeConversationSource> m_cold;
};

class AtSpiKeptExtentsTest : public KeptExtentsTest {
protected:
    void SetUp() override
    {
        if (!hasDesktop()) {
            GTEST_SKIP() << "needs the desktop run-in-desktop provides";
        }
        // More rows than the scroll area shows, so a scroll moves every row.
        m_client = startFixtureClient({QStringLiteral("--rows"), QStringLiteral("40"), QStringLiteral("--scroll")});
        ASSERT_NE(windowIdOf(*m_client), 0u);
        makeSources(QStringLiteral("wecom"));
    }
};

TEST_F(AtSpiKeptExtentsTest, AStillReadAsksLittleAndEveryChangeShowsAsFromScratch)
{
    const auto cold = answered([&] { return coldRead(); });
    ASSERT_TRUE(cold.has_value());
    // The first read that keeps places; on a loaded machine one may run out of time and is made again.
    ASSERT_TRUE(waitUntil([&] { return warmRead().has_value(); }, std::chrono::seconds(60)));
    // Nothing changed: the still read checks what can move without telling and reads no further. On a loaded
    // machine a read may run past the moment the one before it serves, and the layer asks again.
    std::optional<Read> still;
    EXPECT_TRUE(waitUntil([&] { return (still = settle()) && still->reused; }, std::chrono::seconds(60)));
    ASSERT_TRUE(still.has_value());
    EXPECT_EQ(still->messages, cold->messages);
    EXPECT_EQ(still->rowFrames, cold->rowFrames);
    EXPECT_LT(still->calls * 20, cold->calls) << still->calls << " calls against " << cold->calls;

    struct Change {
        QString command;
        // Whether the change is to be seen at all: else the comparison would hold without it.
        std::function<bool(const Read& before, const Read& after)> shows;
    };
    const QList<Change> changes{
        {QStringLiteral("scroll 400"), rowsMoved},
        {QStringLiteral("scroll 0"), rowsMoved},
        {QStringLiteral("edit 2 改过的一条"), hasText(QStringLiteral("改过的一条"))},
        {QStringLiteral("move 160 90"), rowsMoved},
        {QStringLiteral("scroll 9999"), rowsMoved},
        // At the end the list follows the new message: every row moves up and one more shows.
        {QStringLiteral("say 新来的一条"), hasText(QStringLiteral("新来的一条"))},
    };
    Read before = *still;
    for (const Change& change : changes) {
        SCOPED_TRACE(change.command.toStdString());
        ASSERT_TRUE(tell(change.command));
        QThread::msleep(300); // the client's events (if any) and the window manager's answer come in
        const auto warm = answered([&] { return warmRead(); });
        const auto fresh = answered([&] { return coldRead(); });
        ASSERT_TRUE(warm.has_value());
        ASSERT_TRUE(fresh.has_value());
        EXPECT_TRUE(change.shows(before, *fresh));
        EXPECT_EQ(warm->messages, fresh->messages);
        EXPECT_EQ(warm->rowFrames, fresh->rowFrames);
        EXPECT_EQ(warm->visibleFrame, fresh->visibleFrame);
        const auto settled = settle();
        ASSERT_TRUE(settled.has_value());
        EXPECT_EQ(settled->rowFrames, fresh->rowFrames);
        EXPECT_EQ(settled->messages, fresh->messages);
        before = *settled;
    }
}

// The window manager moves the window, which Qt's tree tells no one of, while reads go on as the shield makes them:
// the chat read, then the window's place asked. A read that caught the window's place from before the move (asked a
// moment before, as the previous read's last question) lays the message area where it was; the window's new place,
// found right after, must show in the very next read, not only at the next full read (1-1.8 s later in the shield).
TEST_F(AtSpiKeptExtentsTest, AWindowMovedWithoutAWordIsFollowedByTheNextRead)
{
    auto observer = m_warmAx->createObserver(m_client->pid(), [](const AXElement&, const QString&) {});
    ASSERT_TRUE(observer.has_value());
    for (const auto& notification : {ax::notification::created, ax::notification::uiElementDestroyed})
        ASSERT_EQ((*observer)->addNotification(m_warmAx->applicationElement(m_client->pid()), notification),
                  AXError::success);
    // The client reads the registration, then tells of something: its events are seen to reach the layer, which
    // keeps what it read from then on.
    QThread::msleep(1000);
    ASSERT_TRUE(tell(QStringLiteral("edit 2 改过的一条")));
    const quint32 window = windowIdOf(*m_client);
    // A read and the window's place, as the shield asks them.
    struct Placed {
        QPointF window;
        QPointF offset; // the message area's in the window
    };
    const auto readAndPlace = [&]() -> std::optional<Placed> {
        const auto result = m_warm->read();
        if (!result.snapshot || !result.snapshot->visibleFrame || !result.window)
            return std::nullopt;
        const auto frame = axFrame(*result.window);
        if (!frame)
            return std::nullopt;
        return Placed{frame->topLeft(), result.snapshot->visibleFrame->topLeft() - frame->topLeft()};
    };
    const auto settled = [&] {
        std::optional<Placed> placed;
        for (int i = 0; i < 8; ++i) {
            QThread::msleep(60);
            placed = readAndPlace();
        }
        return placed;
    };
    const auto start = settled();
    ASSERT_TRUE(start.has_value());
    const QPointF inWindow = start->offset;
    const auto windowElement = m_warm->read().window;
    ASSERT_TRUE(windowElement.has_value());
    const auto coldWindow = [&] {
        m_coldAx->clearCache();
        return m_cold->read().window;
    }();
    ASSERT_TRUE(coldWindow.has_value());
    QString misplaced;
    int caughtBehind = 0; // moves whose first read laid the area against the window's old place
    for (int move = 0; move < 8; ++move) {
        const int dx = move % 2 == 0 ? 150 : -150;
        const auto before = settled();
        ASSERT_TRUE(before.has_value());
        ASSERT_EQ(before->offset, inWindow) << "before move " << move;
        QThread::msleep(200); // every answer kept past the moment it serves the next read as it is
        // The window's place asked (kept as it is for a moment), then the move, then a read in that moment.
        QElapsedTimer since;
        since.start();
        ASSERT_TRUE(axFrame(*windowElement).has_value());
        ASSERT_TRUE(xdotool({QStringLiteral("windowmove"), QStringLiteral("--relative"), QString::number(window),
                             QString::number(dx), QStringLiteral("0")}));
        ASSERT_TRUE(waitUntil(
            [&] {
                m_coldAx->clearCache();
                const auto frame = axFrame(*coldWindow);
                return frame && frame->topLeft() != before->window;
            },
            std::chrono::seconds(5)));
        const auto first = m_warm->read();
        if (first.snapshot && first.snapshot->visibleFrame &&
            first.snapshot->visibleFrame->topLeft() == before->window + inWindow)
            ++caughtBehind;
        // The window's new place found, as the shield's next question finds it; from the next read on, the area
        // lies where it lies in the window.
        QThread::msleep(std::max<qint64>(0, 160 - since.elapsed()));
        ASSERT_TRUE(axFrame(*windowElement).has_value());
        for (int reads = 1; reads <= 4; ++reads) {
            const auto placed = readAndPlace();
            if (placed && placed->offset != inWindow)
                misplaced += QStringLiteral(" move %1, read %2: at %3,%4 in the window;")
                                 .arg(move)
                                 .arg(reads)
                                 .arg(placed->offset.x())
                                 .arg(placed->offset.y());
            QThread::msleep(50);
        }
        ASSERT_TRUE(misplaced.isEmpty()) << "the message area stayed where the window was (" << caughtBehind << " of "
                                         << move + 1
                                         << " moves caught a read against the old place):" << misplaced.toStdString();
    }
    RecordProperty("caughtBehind", caughtBehind);
}

// The same over a web page: the DingTalk-shaped page in Chromium, whose list is a page's own scroll container
// (no role says it scrolls) and which tells of no scroll. Its tree has a change's new places some frames after
// it painted them, so each change is compared once a read from scratch has settled.
// Each message's sender, its text and where its bubble lies: what covering it goes by.
QList<std::tuple<std::optional<QString>, QString, std::optional<QRectF>>> places(const Read& read)
{
    QList<std::tuple<std::optional<QString>, QString, std::optional<QRectF>>> places;
    for (const ConversationMessage& message : read.messages)
        places.append({message.sender, message.text, message.frame});
    return places;
}

// A read as a failure shows it: each message's sender, text and bubble, whether it was handed out again and its calls.
std::string describe(const Read& read)
{
    QString text =
        QStringLiteral("%1 calls%2:").arg(read.calls).arg(read.reused ? QStringLiteral(", reused") : QString());
    for (const ConversationMessage& message : read.messages) {
        const QRectF frame = message.frame.value_or(QRectF());
        text += QStringLiteral("\n  %1: %2 @%3,%4 %5x%6")
                    .arg(message.sender.value_or(QStringLiteral("?")), message.text)
                    .arg(frame.x())
                    .arg(frame.y())
                    .arg(frame.width())
                    .arg(frame.height());
    }
    return text.toStdString();
}

class AtSpiKeptExtentsInChromiumTest : public KeptExtentsTest {
protected:
    void SetUp() override
    {
        if (const QString missing = chromiumDesktopMissing(); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
        m_x = X11Connection::open();
        ASSERT_NE(m_x, nullptr);
        m_client = startChromiumPage(QStringLiteral("dingtalk-chat.html"), m_profile.path(),
                                     {QStringLiteral("--test-type"), QStringLiteral("--lang=zh-CN")});
        ASSERT_TRUE(
            waitUntil([&] { return m_x->windowOfProcess(m_client->pid()).has_value(); }, std::chrono::seconds(30)));
        m_window = *m_x->windowOfProcess(m_client->pid());
        ASSERT_TRUE(focus());
        makeSources(QStringLiteral("dingtalk"));
        // "h": a long conversation, at its end. The page may still be loading when the key comes, so it is typed
        // again until the list shows it ("h" replaces the list).
        const QString last = QStringLiteral("后来的第3条");
        ASSERT_TRUE(waitUntil(
            [&] {
                if (!focus() || !xdotool({QStringLiteral("key"), QStringLiteral("h")}))
                    return false;
                return waitUntil(
                    [&] {
                        const auto read = coldRead();
                        return read && std::ranges::any_of(read->messages, [&](const ConversationMessage& m) {
                                   return m.text == last;
                               });
                    },
                    std::chrono::seconds(5));
            },
            std::chrono::seconds(60)));
    }

    bool focus()
    {
        m_x->requestActivation(m_window);
        return waitUntil([&] { return m_x->hasFocus(m_window); }, std::chrono::seconds(10));
    }

    // What the screen shows of the page's list where a read found it.
    static QImage shown(const Read& read)
    {
        if (!read.visibleFrame)
            return {};
        const QRect area = read.visibleFrame->toAlignedRect();
        return QGuiApplication::primaryScreen()
            ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
            .toImage();
    }

    static bool sameRead(const Read& a, const Read& b)
    {
        return a.messages == b.messages && a.rowFrames == b.rowFrames && a.visibleFrame == b.visibleFrame;
    }

    // A read from scratch once two in a row agree, the screen showed the same list after each (a wheel's smooth
    // scroll under load may pause long enough for two reads to agree on a place it has not reached; its paint
    // moves on), and it shows the change.
    std::optional<Read> settledColdRead(const std::function<bool(const Read&)>& shows)
    {
        std::optional<Read> last;
        QImage lastShown;
        std::optional<Read> settled;
        (void)waitUntil(
            [&] {
                const auto now = coldRead();
                const QImage nowShown = now ? shown(*now) : QImage();
                const bool same = now && last && sameRead(*now, *last) && !nowShown.isNull() && nowShown == lastShown;
                last = now;
                lastShown = nowShown;
                if (same && shows(*now))
                    settled = now;
                return settled.has_value();
            },
            std::chrono::seconds(20));
        return settled;
    }

    // A read of the warm layer and what the page shows then: the settled page read from scratch before it, if a
    // read from scratch right after it finds the same (the page did not move meanwhile). A page that moved gives
    // no reference, and the next read of the warm layer is compared instead: it has that move to show.
    std::optional<std::pair<Read, Read>> warmAgainstStillPage(const std::function<bool(const Read&)>& shows,
                                                              const std::function<std::optional<Read>()>& warmStep)
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            const auto before = settledColdRead(shows);
            if (!before)
                return std::nullopt;
            const auto warm = warmStep();
            if (!warm)
                return std::nullopt;
            const auto after = answered([&] { return coldRead(); });
            if (after && sameRead(*after, *before))
                return std::pair{*warm, *after};
            ++m_pageMovedUnderRead;
        }
        return std::nullopt;
    }

    // A still page, then each change in turn: every read after a change finds what a read from scratch finds.
    void checkChanges(bool wheelOnly)
    {
        const auto cold = settledColdRead([](const Read&) { return true; });
        ASSERT_TRUE(cold.has_value());
        ASSERT_TRUE(cold->visibleFrame.has_value());
        ASSERT_TRUE(answered([&] { return warmRead(); }).has_value());
        const auto still = settle();
        ASSERT_TRUE(still.has_value());
        EXPECT_EQ(places(*still), places(*cold));
        EXPECT_EQ(still->rowFrames, cold->rowFrames);
        // The rows the page places are kept against what its list scrolls: a still read asks only those.
        // Chromium sends events of its own now and then, after which a still read asks part of the page again (343
        // calls against 2,916 once): the bound is a third of a read from scratch, far below asking every place.
        EXPECT_LT(still->calls * 3, cold->calls) << still->calls << " calls against " << cold->calls;

        // A user's wheel over the list (the page tells of no scroll), keys the page answers with a new message (a calm
        // one, then a thorny one), and a move by another program.
        const QPointF list = cold->visibleFrame->center();
        const auto wheel = [&](const char* button) {
            return [&, button] {
                return xdotool({QStringLiteral("mousemove"), QString::number(qRound(list.x())),
                                QString::number(qRound(list.y())), QStringLiteral("click"), QStringLiteral("--repeat"),
                                QStringLiteral("3"), QString::fromLatin1(button)});
            };
        };
        const auto key = [&](const char* name) {
            return [&, name] { return focus() && xdotool({QStringLiteral("key"), QString::fromLatin1(name)}); };
        };
        const auto move = [&] {
            const auto frame = m_x->clientFrame(m_window);
            return frame && xdotool({QStringLiteral("windowmove"), QString::number(m_window),
                                     QString::number(frame->x() + 90), QString::number(frame->y() + 40)});
        };
        struct Change {
            const char* name;
            std::function<bool()> make;
            std::function<bool(const Read& before, const Read& after)> shows;
        };
        // Wheels over the list make a case of their own: see AWheelScrollShowsInTheNextWarmRead below.
        const QList<Change> changes =
            wheelOnly ? QList<Change>{{"wheel up", wheel("4"), rowsMoved},
                                      {"wheel down", wheel("5"), rowsMoved},
                                      {"new message", key("n"), hasText(QStringLiteral("新的一条"))},
                                      {"wheel up again", wheel("4"), rowsMoved}}
                      : QList<Change>{{"new message", key("n"), hasText(QStringLiteral("新的一条"))},
                                      {"move", move, rowsMoved},
                                      {"new thorny message", key("m"),
                                       hasText(QStringLiteral("这是什么破方案？？明天下午3点前重新发我，第1次"))}};
        Read before = *still;
        for (const Change& change : changes) {
            SCOPED_TRACE(change.name);
            // The change comes to a page whose places the warm layer keeps, as a user's does after a while: a
            // still read then asks only what the page's places are kept against (14-17 calls), not each new place
            // until it held (70-140). Kept against the window, the rows in view missed every wheel this way.
            (void)waitUntil(
                [&] {
                    QThread::msleep(100);
                    const auto read = warmRead();
                    return read && read->reused && read->calls * 30 < cold->calls;
                },
                std::chrono::seconds(10));
            ASSERT_TRUE(change.make());
            const auto shows = [&](const Read& read) { return change.shows(before, read); };
            // A read that runs out of time on a loaded machine answers nothing (never old places): the layer's
            // next read is then the first read after the change, as the product's next read is.
            const auto first = warmAgainstStillPage(shows, [&] { return answered([&] { return warmRead(); }); });
            ASSERT_TRUE(first.has_value()) << "the change never showed, or the page never held still";
            const auto& [warm, fresh] = *first;
            EXPECT_TRUE(places(warm) == places(fresh))
                << "warm read " << describe(warm) << "\nfrom scratch " << describe(fresh);
            EXPECT_EQ(warm.rowFrames, fresh.rowFrames);
            EXPECT_EQ(warm.visibleFrame, fresh.visibleFrame);
            // Later reads hold what a read from scratch then finds.
            const auto later = warmAgainstStillPage([](const Read&) { return true; }, [&] { return settle(); });
            ASSERT_TRUE(later.has_value());
            const auto& [settled, now] = *later;
            EXPECT_EQ(settled.rowFrames, now.rowFrames);
            EXPECT_TRUE(places(settled) == places(now))
                << "warm read " << describe(settled) << "\nfrom scratch " << describe(now);
            before = settled;
        }
        RecordProperty("pageMovedUnderRead", m_pageMovedUnderRead);
    }

    std::shared_ptr<X11Connection> m_x;
    quint32 m_window = 0;
    int m_pageMovedUnderRead = 0; // comparisons made again because the page moved during one
};

TEST_F(AtSpiKeptExtentsInChromiumTest, AStillPageAsksLittleAndEveryChangeShowsAsFromScratch)
{
    checkChanges(false);
}

// A wheel over a Chromium page's list, which the page tells of with no event: the rows in view move as much as
// those out of it, and a row scrolled in shows with its sender. Under load it once caught reads missing a row the
// list still had (its message, or the row whole) handed out and handed out again while the page stayed still.
TEST_F(AtSpiKeptExtentsInChromiumTest, AWheelScrollShowsInTheNextWarmRead)
{
    checkChanges(true);
}

} // namespace
