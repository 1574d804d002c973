#include "chatapps/NativeConversationSource.h"
#include "ChatFixtures.h"
#include "chatapps/ConversationSettler.h"
#include "doubles/ManualClock.h"
#include "doubles/StampedAccessibility.h"
#include "platform/AXNames.h"
#include "support/RunTask.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QThread>

#include <algorithm>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>

using namespace wexora;
using namespace wexora::testing;
using Direction = ConversationMessage::Direction;

namespace {

class NativeConversationSourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_wecom = loadFixture(*m_ax, "wecom-chat.json");
        m_ding = loadFixture(*m_ax, "dingtalk-chat.json");
    }

    AXElement named(const char* name) { return m_ax->element(QString::fromLatin1(name)); }

    std::shared_ptr<SimulatedAccessibility> m_ax = SimulatedAccessibility::create();
    ManualClock m_clock;
    qint64 m_wecom = 0;
    qint64 m_ding = 0;
};

TEST_F(NativeConversationSourceTest, ReadsTheWeComWindow)
{
    NativeConversationSource source(m_ax, m_wecom, QStringLiteral("wecom"), m_clock);
    EXPECT_EQ(source.queue().label(), QStringLiteral("ai.torvix.Quendlewarrow.native.wecom"));
    const auto result = source.read();
    EXPECT_TRUE(result.full);
    EXPECT_TRUE(result.windowOpen);
    ASSERT_TRUE(result.snapshot.has_value());
    const ConversationSnapshot& s = *result.snapshot;
    EXPECT_EQ(s.title, QStringLiteral("李四"));
    EXPECT_EQ(s.tags, QStringList{QStringLiteral("@微信")});
    // The composer region (scroll area at y 650) is cut off 4 points above it.
    EXPECT_EQ(s.visibleFrame, QRectF(301, 60, 899, 586));
    ASSERT_EQ(s.messages.size(), 4);
    EXPECT_EQ(s.messages[0].direction, Direction::incoming);
    EXPECT_EQ(s.messages[0].sender, QStringLiteral("李四"));
    EXPECT_EQ(s.messages[0].text, QStringLiteral("明天的会议改到下午三点"));
    EXPECT_EQ(s.messages[0].day, QStringLiteral("昨天"));
    EXPECT_EQ(s.messages[1].direction, Direction::outgoing);
    EXPECT_EQ(s.messages[1].sender, std::nullopt);
    EXPECT_EQ(s.messages[2].text, QStringLiteral("你这个方案到底\n有没有想清楚？"));
    EXPECT_EQ(s.messages[2].day, QStringLiteral("今天"));
    EXPECT_EQ(s.messages[3].sender, QStringLiteral("王五"));
    EXPECT_TRUE(s.messages[3].hasAttachment);
    EXPECT_EQ(s.rowFrames.size(), 7);
    EXPECT_EQ(result.window, named("wecom.window"));
    EXPECT_EQ(result.table, named("wecom.table"));
    EXPECT_EQ(result.header, named("wecom.title"));
    EXPECT_EQ(result.tableFrame, QRectF(300, 60, 900, 600));
    EXPECT_EQ(source.cache()->bottomInset, 800 - 646);
}

TEST_F(NativeConversationSourceTest, ReadsTheDingTalkWindowFromItsSecondWindow)
{
    NativeConversationSource source(m_ax, m_ding, QStringLiteral("dingtalk"), m_clock);
    const auto result = source.read();
    ASSERT_TRUE(result.snapshot.has_value());
    const ConversationSnapshot& s = *result.snapshot;
    EXPECT_EQ(s.title, QStringLiteral("项目群 (12)"));
    EXPECT_TRUE(s.tags.isEmpty()); // the date beside the title is no tag
    ASSERT_EQ(s.messages.size(), 3);
    EXPECT_EQ(s.messages[0].sender, QStringLiteral("赵六"));
    EXPECT_EQ(s.messages[0].day, QStringLiteral("5月1日"));
    EXPECT_EQ(s.messages[1].direction, Direction::outgoing);
    EXPECT_EQ(s.messages[2].direction, Direction::system);
    EXPECT_EQ(s.visibleFrame, QRectF(280, 50, 720, 606));
    // The focused window was tried first, then the listed ones; the one that read is remembered.
    EXPECT_EQ(source.lastChatWindow(), named("ding.window"));
    EXPECT_EQ(source.lastChatBounds(), (NativeChatBounds{280.0, 1000.0}));
}

// Moves every element under `element` sideways by `dx`, as a window moved by the desktop reads afterwards.
void moveSideways(SimulatedAccessibility& ax, const AXElement& element, double dx)
{
    if (const auto position = ax.attributeValue(element, ax::attr::position)) {
        if (const auto* point = std::get_if<QPointF>(&*position)) {
            ax.setAttribute(element, ax::attr::position, *point + QPointF(dx, 0));
        }
    }
    if (const auto children = ax.attributeValue(element, ax::attr::children)) {
        if (const auto* list = std::get_if<QList<AXElement>>(&*children)) {
            for (const AXElement& child : *list) {
                moveSideways(ax, child, dx);
            }
        }
    }
}

// The chat column's bounds are smoothed over a few reads; a window moved by the desktop takes them along, so a
// read after a move finds the same chat, not a title from the contact list the old bounds now cover.
TEST_F(NativeConversationSourceTest, AMovedWindowTakesItsChatBoundsAlong)
{
    // A contact list entry that reaches as far as the splitter's old place once the window moves right.
    const QJsonObject search{{QStringLiteral("role"), QStringLiteral("AXStaticText")},
                             {QStringLiteral("value"), QStringLiteral("搜索")},
                             {QStringLiteral("frame"), QJsonArray{200, 20, 80, 20}}};
    const auto list = m_ax->attributeValue(named("wecom.window"), ax::attr::children);
    ASSERT_TRUE(list.has_value());
    ASSERT_TRUE(m_ax->addSubtree(std::get<QList<AXElement>>(*list).first(), search).has_value());

    NativeConversationSource source(m_ax, m_wecom, QStringLiteral("wecom"), m_clock);
    const auto before = source.read();
    ASSERT_TRUE(before.snapshot.has_value());
    ASSERT_EQ(before.snapshot->title, QStringLiteral("李四"));
    double moved = 0;
    for (const double dx : {150.0, -150.0, 150.0}) {
        SCOPED_TRACE(dx);
        moveSideways(*m_ax, named("wecom.window"), dx);
        moved += dx;
        m_clock.advanceSeconds(3.1); // a full read of the window, as after a move
        const auto after = source.read();
        ASSERT_TRUE(after.full);
        ASSERT_TRUE(after.snapshot.has_value());
        EXPECT_EQ(after.snapshot->title, QStringLiteral("李四"));
        EXPECT_EQ(after.snapshot->visibleFrame, before.snapshot->visibleFrame->translated(moved, 0));
        EXPECT_EQ(after.snapshot->messages, before.snapshot->messages);
        EXPECT_EQ(source.missingBoundReads(), 0);
    }
}

TEST_F(NativeConversationSourceTest, CachedReadsWithinThreeSecondsThenAFullOne)
{
    NativeConversationSource source(m_ax, m_wecom, QStringLiteral("wecom"), m_clock);
    const auto first = source.read();
    ASSERT_TRUE(first.full);
    m_clock.advanceSeconds(1);
    const auto cached = source.read();
    EXPECT_FALSE(cached.full);
    ASSERT_TRUE(cached.snapshot.has_value());
    EXPECT_EQ(*cached.snapshot, *first.snapshot);
    EXPECT_EQ(cached.snapshot->visibleFrame, first.snapshot->visibleFrame);
    EXPECT_EQ(cached.snapshot->rowFrames, first.snapshot->rowFrames);
    m_clock.advanceSeconds(2.1);
    EXPECT_TRUE(source.read().full);

    // A cached read that fails (the title vanished) falls back to a full read at once.
    m_clock.advanceSeconds(0.5);
    m_ax->removeAttribute(named("wecom.title"), ax::attr::value);
    const auto fallback = source.read();
    EXPECT_TRUE(fallback.full);
}

TEST_F(NativeConversationSourceTest, MinimisingTheWindowEndsTheRead)
{
    NativeConversationSource source(m_ax, m_wecom, QStringLiteral("wecom"), m_clock);
    ASSERT_TRUE(source.read().snapshot.has_value());
    m_ax->setAttribute(named("wecom.window"), ax::attr::minimized, true);
    m_clock.advanceSeconds(0.5);
    const auto result = source.read();
    EXPECT_TRUE(result.full);
    EXPECT_FALSE(result.windowOpen);
    EXPECT_EQ(result.snapshot, std::nullopt);
    EXPECT_EQ(source.lastChatWindow(), std::nullopt);
}

TEST_F(NativeConversationSourceTest, WindowWithOnlyTimestampHeadersIsOpenButUnreadable)
{
    m_ax->setAttribute(named("wecom.title"), ax::attr::value, QStringLiteral("12:30"));
    m_ax->setAttribute(named("wecom.tag"), ax::attr::value, QStringLiteral("昨天 8:00"));
    NativeConversationSource source(m_ax, m_wecom, QStringLiteral("wecom"), m_clock);
    const auto result = source.read();
    EXPECT_TRUE(result.windowOpen);
    EXPECT_EQ(result.snapshot, std::nullopt);
    EXPECT_EQ(result.window, named("wecom.window"));
}

TEST_F(NativeConversationSourceTest, CachedReadUsesTheRememberedBottomInset)
{
    NativeConversationSource source(m_ax, m_wecom, QStringLiteral("wecom"), m_clock);
    ASSERT_TRUE(source.read().snapshot.has_value());
    ASSERT_EQ(source.cache()->bottomInset, 154);
    m_ax->setAttribute(named("wecom.scroll"), ax::attr::size, QSizeF(899, 900));
    m_clock.advanceSeconds(0.5);
    const auto cached = source.read();
    ASSERT_FALSE(cached.full);
    EXPECT_EQ(cached.snapshot->visibleFrame, QRectF(301, 60, 899, 900 - 154));
}

TEST_F(NativeConversationSourceTest, InvalidateForgetsTheWindowAndWithTheFlagTheBounds)
{
    NativeConversationSource source(m_ax, m_wecom, QStringLiteral("wecom"), m_clock);
    ASSERT_TRUE(source.read().snapshot.has_value());
    // Work on the queue runs in order: once a later item ran, the invalidation has.
    const auto drain = [&source] {
        auto done = std::make_shared<std::atomic<bool>>(false);
        source.queue().async([done] { *done = true; });
        return waitUntil([done] { return done->load(); });
    };
    source.invalidate(false);
    ASSERT_TRUE(drain());
    EXPECT_EQ(source.cache().has_value(), false);
    EXPECT_EQ(source.lastChatWindow(), std::nullopt);
    EXPECT_TRUE(source.lastChatBounds().has_value());
    source.invalidate(true);
    ASSERT_TRUE(drain());
    EXPECT_EQ(source.lastChatBounds(), std::nullopt);
    EXPECT_EQ(source.missingBoundReads(), 0);
    m_clock.advanceSeconds(0.2);
    EXPECT_TRUE(source.read().full); // no cache: the next read locates afresh
}

TEST_F(NativeConversationSourceTest, ReadsOnTheQueueAndSettles)
{
    NativeConversationSource source(m_ax, m_wecom, QStringLiteral("wecom"), m_clock);
    ConversationSettler settler;
    int committed = 0;
    int delivered = 0;
    for (int i = 0; i < 2; ++i) {
        source.queue().async([&] {
            auto result = source.read();
            QMetaObject::invokeMethod(qApp, [&, result] {
                ++delivered;
                committed += settler.settle(result.snapshot) ? 1 : 0;
            });
        });
    }
    ASSERT_TRUE(waitUntil([&] { return delivered == 2; }));
    EXPECT_EQ(committed, 1);
}

TEST_F(NativeConversationSourceTest, ElementsDyingMidReadEndInAResultWithoutSnapshot)
{
    NativeConversationSource source(m_ax, m_wecom, QStringLiteral("wecom"), m_clock);
    ASSERT_TRUE(source.read().snapshot.has_value());
    // The message list goes while the cached read dumps it: the scroll area still lists it, the
    // list itself no longer answers.
    m_ax->killAfterRequests(named("wecom.table"), 0);
    m_clock.advanceSeconds(0.5);
    const auto result = source.read();
    EXPECT_TRUE(result.full); // the cached read gave nothing, the full read found the window
    ASSERT_TRUE(result.windowOpen);
    EXPECT_EQ(result.snapshot, std::nullopt);
    // The window itself goes during a full read.
    m_ax->killAfterRequests(named("wecom.window"), 3);
    m_clock.advanceSeconds(3.5);
    const auto gone = source.read();
    EXPECT_EQ(gone.snapshot, std::nullopt);
    EXPECT_FALSE(gone.windowOpen);
}

TEST_F(NativeConversationSourceTest, AHungClientHoldsAReadOnlyForItsTimeouts)
{
    m_ax->setHung(named("wecom.window"), true);
    m_ax->setHung(named("wecom.app"), true);
    NativeConversationSource source(m_ax, m_wecom, QStringLiteral("wecom"), m_clock);
    QElapsedTimer timer;
    timer.start();
    const auto result = source.read();
    EXPECT_EQ(result.snapshot, std::nullopt);
    // Three application requests of 0.5 s at most; generous for a loaded machine.
    EXPECT_LT(timer.elapsed(), 10000);
}

TEST_F(NativeConversationSourceTest, ACachedReadHandsOutTheLastResultWhileTheLayerSeesNoChange)
{
    const auto stamped = std::make_shared<StampedAccessibility>(m_ax);
    stamped->stamp = 7;
    NativeConversationSource source(stamped, m_wecom, QStringLiteral("wecom"), m_clock);
    ASSERT_TRUE(source.read().full);
    m_clock.advanceSeconds(0.2);
    const auto dumped = source.read(); // the first cached read has nothing to compare with: it dumps
    ASSERT_TRUE(dumped.snapshot.has_value());
    EXPECT_FALSE(dumped.reused);
    // The stamp covers what a cached read dumps: the scroll area and the header texts.
    ASSERT_FALSE(stamped->stampedRoots.isEmpty());
    EXPECT_EQ(stamped->stampedRoots.last(),
              (QList<AXElement>{named("wecom.scroll"), named("wecom.title"), named("wecom.tag")}));

    // Unchanged: the window's state is asked, nothing below it.
    m_clock.advanceSeconds(0.2);
    const qint64 before = m_ax->requestCount();
    const auto reused = source.read();
    EXPECT_TRUE(reused.reused);
    EXPECT_FALSE(reused.full);
    EXPECT_LE(m_ax->requestCount() - before, 1);
    ASSERT_TRUE(reused.snapshot.has_value());
    EXPECT_EQ(*reused.snapshot, *dumped.snapshot);
    EXPECT_EQ(reused.snapshot->rowFrames, dumped.snapshot->rowFrames);
    EXPECT_EQ(reused.table, dumped.table);
    EXPECT_EQ(reused.header, dumped.header);

    // A moved stamp dumps again and sees the change; so does a layer that cannot tell.
    struct Step {
        std::optional<quint64> stamp;
        QString text;
    };
    const QList<Step> steps{{8, QStringLiteral("会议取消了")}, {std::nullopt, QStringLiteral("会议又定了")}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.text.toStdString());
        m_ax->setAttribute(named("wecom.bubble1"), ax::attr::value, step.text);
        stamped->stamp = step.stamp;
        m_clock.advanceSeconds(0.2);
        const auto read = source.read();
        EXPECT_FALSE(read.reused);
        EXPECT_FALSE(read.full);
        ASSERT_TRUE(read.snapshot.has_value());
        EXPECT_EQ(read.snapshot->messages.first().text, step.text);
    }
    // With no stamp the last dump is not kept: the stamp coming back is no reason to hand it out.
    stamped->stamp = 8;
    m_clock.advanceSeconds(0.2);
    EXPECT_FALSE(source.read().reused);

    // A full read locates afresh whatever the stamp, and the cached read after it dumps once more.
    m_clock.advanceSeconds(3.1);
    const auto full = source.read();
    EXPECT_TRUE(full.full);
    EXPECT_FALSE(full.reused);
    m_clock.advanceSeconds(0.2);
    EXPECT_FALSE(source.read().reused);
    m_clock.advanceSeconds(0.2);
    EXPECT_TRUE(source.read().reused);
}

// An element in the list that does not answer in time (a loaded machine), or answers an error while its parent
// still lists it (a layer that lost track of it), leaves a hole in the dump: the read answers nothing rather than
// the messages around the hole, so a message missing from it is never left uncovered, nor is the read handed out
// again while the layer sees no change. A hole outside the list costs no message and leaves the read whole.
TEST_F(NativeConversationSourceTest, AnElementThatDoesNotAnswerInTimeLeavesTheReadWithoutSnapshot)
{
    const auto stamped = std::make_shared<StampedAccessibility>(m_ax, 7);
    NativeConversationSource source(stamped, m_wecom, QStringLiteral("wecom"), m_clock);
    const auto first = source.read();
    ASSERT_TRUE(first.snapshot.has_value());
    const QList<ConversationMessage> all = first.snapshot->messages;
    ASSERT_TRUE(std::ranges::any_of(
        all, [](const ConversationMessage& m) { return m.text == QStringLiteral("明天的会议改到下午三点"); }));

    struct Hole {
        const char* name;
        const char* element;
        std::function<void(const AXElement&, bool)> set;
        bool readAnswers; // whether the read still answers, with every message
    };
    const auto hung = [&](const AXElement& element, bool on) { m_ax->setHung(element, on); };
    const auto failing = [&](const AXElement& element, bool on) {
        m_ax->setRequestError(element, on ? std::optional(AXError::invalidElement) : std::nullopt);
    };
    const Hole holes[] = {
        {"a bubble that does not answer in time", "wecom.bubble1", hung, false},
        {"a bubble answering an error", "wecom.bubble1", failing, false},
        {"a tag of the header answering an error", "wecom.tag", failing, true},
    };
    struct Step {
        const char* name;
        double advance; // 0.2: a cached read of the scroll area; 3.5: a full read of the window
    };
    for (const Hole& hole : holes) {
        for (const Step& step : {Step{"cached read", 0.2}, Step{"full read", 3.5}}) {
            SCOPED_TRACE(std::string(hole.name) + ", " + step.name);
            hole.set(named(hole.element), true);
            m_clock.advanceSeconds(step.advance);
            const auto holed = source.read();
            EXPECT_TRUE(holed.windowOpen);
            if (hole.readAnswers) {
                ASSERT_TRUE(holed.snapshot.has_value());
                EXPECT_EQ(holed.snapshot->messages, all);
            } else {
                EXPECT_EQ(holed.snapshot, std::nullopt);
            }
            hole.set(named(hole.element), false);
            m_clock.advanceSeconds(0.2);
            const auto whole = source.read();
            if (!hole.readAnswers) {
                EXPECT_FALSE(whole.reused);
            }
            ASSERT_TRUE(whole.snapshot.has_value());
            EXPECT_EQ(whole.snapshot->messages, all);
        }
    }
}

// A read that runs out of time (slow answers on a loaded machine) stops where it was: within the list, the rows after
// that point are missing, the newest ones in view. Such a read is never handed out: a read of the scroll area cut
// short leaves it to a full read of the window, and a full read cut short within the list answers nothing.
TEST_F(NativeConversationSourceTest, AReadCutShortWithinTheListIsNeverHandedOut)
{
    NativeConversationSource source(m_ax, m_wecom, QStringLiteral("wecom"), m_clock);
    const auto first = source.read();
    ASSERT_TRUE(first.snapshot.has_value());
    const QList<ConversationMessage> all = first.snapshot->messages;
    ASSERT_GT(all.size(), 1);
    ASSERT_EQ(all.first().text, QStringLiteral("明天的会议改到下午三点")); // the slow bubble, the list's first

    struct Slow {
        const char* name;
        QList<const char*> elements; // each answering just within its time-out
        double advance;              // 0.2: a cached read of the scroll area; 3.5: a full read of the window
        bool answers;                // with every message; else nothing
    };
    const Slow cases[] = {
        {"a cached read past its deadline", {"wecom.table", "wecom.bubble1"}, 0.2, true},
        {"a full read past its deadline",
         {"wecom.header", "wecom.title", "wecom.tag", "wecom.scroll", "wecom.table", "wecom.bubble1"},
         3.5,
         false},
    };
    for (const Slow& slow : cases) {
        SCOPED_TRACE(slow.name);
        for (const char* element : slow.elements) {
            m_ax->setLatency(named(element), 0.28);
        }
        m_clock.advanceSeconds(slow.advance);
        const auto cut = source.read();
        EXPECT_TRUE(cut.windowOpen);
        if (slow.answers) {
            ASSERT_TRUE(cut.snapshot.has_value());
            EXPECT_TRUE(cut.full) << "answered by a full read of the window";
            EXPECT_EQ(cut.snapshot->messages, all);
        } else {
            EXPECT_FALSE(cut.snapshot.has_value())
                << (cut.snapshot ? cut.snapshot->messages.size() : 0) << " messages of " << all.size();
        }
        for (const char* element : slow.elements) {
            m_ax->setLatency(named(element), -1);
        }
        m_clock.advanceSeconds(3.5);
        const auto whole = source.read();
        ASSERT_TRUE(whole.snapshot.has_value());
        EXPECT_EQ(whole.snapshot->messages, all);
    }
}

} // namespace
