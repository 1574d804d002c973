// Where things are on screen, kept between reads of a still chat, and a still chat's last read handed out
// again: a scroll, a new or edited message and a window move show in the very next read exactly as a read
// from scratch sees them.
#include "ClientProcess.h"
#include "chatapps/NativeConversationSource.h"
#include "doubles/ManualClock.h"
#include "platform/AtSpiAccessibility.h"
#include "support/RunTask.h"

#include <QtCore/QThread>

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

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

class AtSpiKeptExtentsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!hasDesktop()) {
            GTEST_SKIP() << "needs the desktop run-in-desktop provides";
        }
        // More rows than the scroll area shows, so a scroll moves every row.
        m_client = startFixtureClient({QStringLiteral("--rows"), QStringLiteral("40"), QStringLiteral("--scroll")});
        ASSERT_NE(windowIdOf(*m_client), 0u);
        m_warmAx = AtSpiAccessibility::create();
        m_coldAx = AtSpiAccessibility::create();
        // The accessibility bus may take a while to come up on a loaded machine.
        ASSERT_TRUE(waitUntil([&] { return m_warmAx->isProcessTrusted(); }, std::chrono::seconds(60)));
        m_warm =
            std::make_unique<NativeConversationSource>(m_warmAx, m_client->pid(), QStringLiteral("wecom"), m_clock);
        m_cold =
            std::make_unique<NativeConversationSource>(m_coldAx, m_client->pid(), QStringLiteral("wecom"), m_clock);
        ASSERT_TRUE(waitUntil([&] { return coldRead().has_value(); }, std::chrono::seconds(20)));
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
        return last;
    }
    bool tell(const QString& command)
    {
        const qsizetype from = m_client->lineCount();
        m_client->process().write((command + QLatin1Char('\n')).toUtf8());
        return !m_client->waitForLine(QStringLiteral("done ") + command, from).isEmpty();
    }

    ManualClock m_clock;
    std::unique_ptr<ClientProcess> m_client;
    std::shared_ptr<AtSpiAccessibility> m_warmAx;
    std::shared_ptr<AtSpiAccessibility> m_coldAx;
    std::unique_ptr<NativeConversationSource> m_warm;
    std::unique_ptr<NativeConversationSource> m_cold;
};

TEST_F(AtSpiKeptExtentsTest, AStillReadAsksLittleAndEveryChangeShowsAsFromScratch)
{
    const auto cold = coldRead();
    ASSERT_TRUE(cold.has_value());
    // The first read that keeps places; on a loaded machine one may run out of time and is made again.
    ASSERT_TRUE(waitUntil([&] { return warmRead().has_value(); }, std::chrono::seconds(60)));
    const auto still = settle();
    ASSERT_TRUE(still.has_value());
    EXPECT_EQ(still->messages, cold->messages);
    EXPECT_EQ(still->rowFrames, cold->rowFrames);
    EXPECT_LT(still->calls * 20, cold->calls) << still->calls << " calls against " << cold->calls;
    // Nothing changed: the still read checked what can move without telling and read no further.
    EXPECT_TRUE(still->reused);

    struct Change {
        QString command;
        // Whether the change is to be seen at all: else the comparison would hold without it.
        std::function<bool(const Read& before, const Read& after)> shows;
    };
    const auto rowsMoved = [](const Read& before, const Read& after) {
        return !after.rowFrames.isEmpty() && after.rowFrames != before.rowFrames;
    };
    const auto hasText = [](const QString& text) {
        return [text](const Read&, const Read& after) {
            return std::ranges::any_of(after.messages, [&](const ConversationMessage& m) { return m.text == text; });
        };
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
        const auto warm = warmRead();
        const auto fresh = coldRead();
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

} // namespace
