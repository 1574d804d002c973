#include "chatapps/ConversationSettler.h"
#include "chatapps/ConversationTitles.h"
#include "chatapps/NativeChatBounds.h"
#include "chatapps/NativeVisibleFrameStabilizer.h"
#include "chatapps/NativeWindowMissTracker.h"
#include "engine/MessageFingerprint.h"
#include "support/CaseNames.h"

#include <gtest/gtest.h>

using namespace wexora;

namespace {

using Direction = ConversationMessage::Direction;

ConversationMessage message(const QString& text, Direction direction = Direction::incoming,
                            std::optional<QString> sender = std::nullopt)
{
    ConversationMessage m;
    m.direction = direction;
    m.sender = std::move(sender);
    m.text = text;
    return m;
}

ConversationSnapshot snapshot(const QString& title, const QList<ConversationMessage>& messages)
{
    ConversationSnapshot s;
    s.title = title;
    s.messages = messages;
    return s;
}

TEST(ConversationMessageTest, KeyIsDirectionSenderAndTextFingerprints)
{
    const ConversationMessage withSender =
        message(QStringLiteral("你好  世界"), Direction::incoming, QStringLiteral("李四"));
    EXPECT_EQ(withSender.key(), QStringLiteral("incoming|") + messageFingerprint(QStringLiteral("李四")) +
                                    QStringLiteral("|") + messageFingerprint(QStringLiteral("你好 世界")));
    EXPECT_EQ(message(QStringLiteral("好"), Direction::outgoing).key(),
              QStringLiteral("outgoing|-|") + messageFingerprint(QStringLiteral("好")));
    EXPECT_EQ(fromString<Direction>(u"system"), Direction::system);
    EXPECT_EQ(fromString<Direction>(u"System"), std::nullopt);
}

TEST(ConversationMessageTest, FramesAndDaysDoNotTakePartInEquality)
{
    ConversationMessage a = message(QStringLiteral("同一条"));
    ConversationMessage b = a;
    b.frame = QRectF(1, 2, 3, 4);
    b.rowFrame = QRectF(0, 0, 9, 9);
    b.day = QStringLiteral("昨天");
    EXPECT_EQ(a, b);
    b.hasAttachment = true;
    EXPECT_NE(a, b);
    ConversationSnapshot s1 = snapshot(QStringLiteral("张三"), {a});
    ConversationSnapshot s2 = s1;
    s2.rowFrames = {QRectF(0, 0, 1, 1)};
    s2.visibleFrame = QRectF(0, 0, 5, 5);
    EXPECT_EQ(s1, s2);
}

TEST(NativeChatBoundsTest, FromSplitters)
{
    const QRectF window(0, 0, 1200, 800); // midX 600
    struct Case {
        const char* name;
        QList<QRectF> splitters;
        NativeChatBounds expected;
    };
    const Case cases[] = {
        {"left and right lines", {QRectF(300, 0, 1, 800), QRectF(900, 0, 1, 800)}, {300.0, 900.0}},
        {"nearest to the middle win",
         {QRectF(100, 0, 1, 800), QRectF(300, 0, 2, 800), QRectF(1000, 0, 1, 800), QRectF(700, 0, 1, 800)},
         {300.0, 700.0}},
        {"3 points wide is no line", {QRectF(300, 0, 3, 800)}, {}},
        {"100 high is no line", {QRectF(300, 0, 1, 100)}, {}},
        {"a line at midX is a right bound", {QRectF(600, 0, 1, 800)}, {std::nullopt, 600.0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NativeChatBounds::fromSplitters(c.splitters, window), c.expected) << c.name;
    }
    EXPECT_EQ(NativeChatBounds::fromSplitters({QRectF(300, 0, 1, 800)}, std::nullopt), NativeChatBounds{});
}

TEST(NativeChatBoundsTest, SmoothingKeepsALostOrJumpedSideForTwoReads)
{
    const NativeChatBounds known{300.0, 900.0};
    const NativeChatBounds lostLeft{std::nullopt, 900.0};
    auto [first, reads1] = smoothChatBounds(known, 0, 3, lostLeft);
    EXPECT_EQ(first, known);
    EXPECT_EQ(reads1, 1);
    auto [second, reads2] = smoothChatBounds(first, reads1, 3, lostLeft);
    EXPECT_EQ(second, known);
    EXPECT_EQ(reads2, 2);
    auto [third, reads3] = smoothChatBounds(second, reads2, 3, lostLeft);
    EXPECT_EQ(third, lostLeft);
    EXPECT_EQ(reads3, 0);

    // A jump of 80 points is held, 79 is taken; the undisturbed side always follows.
    EXPECT_EQ(smoothChatBounds(known, 0, 3, NativeChatBounds{380.0, 910.0}),
              std::pair(NativeChatBounds{300.0, 910.0}, 1));
    EXPECT_EQ(smoothChatBounds(known, 0, 3, NativeChatBounds{379.0, 900.0}),
              std::pair(NativeChatBounds{379.0, 900.0}, 0));
    // A side that appears is no disturbance; nothing known takes the new bounds.
    EXPECT_EQ(smoothChatBounds(NativeChatBounds{}, 2, 3, known), std::pair(known, 0));
    EXPECT_EQ(smoothChatBounds(std::nullopt, 2, 3, lostLeft), std::pair(lostLeft, 0));
}

TEST(NativeVisibleFrameStabilizerTest, StreaksAndJumps)
{
    const QRectF window(0, 0, 1200, 800);
    const QRectF base(300, 60, 900, 580);
    struct Step {
        QRectF frame;
        QRectF window;
        double now;
        QRectF expected;
    };
    struct Case {
        const char* name;
        QList<Step> steps;
    };
    const QRectF moved5 = base.translated(5, 0);
    const QRectF moved10 = base.translated(10, 10);
    const QRectF wider20 = base.adjusted(0, 0, 20, 0);
    const QRectF taller100 = base.adjusted(0, 0, 0, 100);
    const QRectF bigWindow(0, 0, 1200, 900);
    const Case cases[] = {
        {"first frame commits; a 5-point move keeps the old frame",
         {{base, window, 0, base}, {moved5, window, 0.1, base}}},
        {"a 10-point move of the origin commits at once", {{base, window, 0, base}, {moved10, window, 0.1, moved10}}},
        {"a 20-point width change needs three reads",
         {{base, window, 0, base},
          {wider20, window, 0.1, base},
          {wider20, window, 0.2, base},
          {wider20, window, 0.3, wider20}}},
        {"a big jump with an unchanged window never commits",
         {{base, window, 0, base},
          {taller100, window, 0.1, base},
          {taller100, window, 0.5, base},
          {taller100, window, 0.9, base},
          {taller100, window, 1.3, base},
          {taller100, window, 1.7, base},
          {taller100, window, 2.1, base}}},
        {"a big jump commits on its fifth read after a second when the window resized",
         {{base, window, 0, base},
          {taller100, bigWindow, 10.0, base},
          {taller100, bigWindow, 10.3, base},
          {taller100, bigWindow, 10.6, base},
          {taller100, bigWindow, 10.9, base},
          {taller100, bigWindow, 11.0, taller100}}},
        {"five quick reads are not enough",
         {{base, window, 0, base},
          {taller100, bigWindow, 10.0, base},
          {taller100, bigWindow, 10.1, base},
          {taller100, bigWindow, 10.2, base},
          {taller100, bigWindow, 10.3, base},
          {taller100, bigWindow, 10.4, base},
          {taller100, bigWindow, 11.0, taller100}}},
        {"an alternating frame never commits",
         {{base, window, 0, base},
          {wider20, window, 0.1, base},
          {moved5.adjusted(0, 0, 0, 30), window, 0.2, base},
          {wider20, window, 0.3, base},
          {moved5.adjusted(0, 0, 0, 30), window, 0.4, base},
          {wider20, window, 0.5, base}}},
    };
    for (const Case& c : cases) {
        NativeVisibleFrameStabilizer stabilizer;
        int i = 0;
        for (const Step& step : c.steps) {
            EXPECT_EQ(stabilizer.stabilize(step.frame, step.window, step.now), step.expected)
                << c.name << " step " << i;
            ++i;
        }
    }
}

TEST(NativeVisibleFrameStabilizerTest, AConfirmingReadClearsTheCandidate)
{
    NativeVisibleFrameStabilizer stabilizer;
    const QRectF base(300, 60, 900, 580);
    stabilizer.stabilize(base, std::nullopt, 0);
    stabilizer.stabilize(base.adjusted(0, 0, 20, 0), std::nullopt, 0.1);
    EXPECT_TRUE(stabilizer.pending.has_value());
    stabilizer.stabilize(base.translated(3, 0), std::nullopt, 0.2);
    EXPECT_EQ(stabilizer.pending, std::nullopt);
    EXPECT_EQ(stabilizer.pendingStreak, 0);
    EXPECT_EQ(stabilizer.pendingSince, std::nullopt);
}

TEST(NativeWindowMissTrackerTest, LimitAndGrace)
{
    NativeWindowMissTracker graceful{.limit = 3, .grace = 0.35};
    EXPECT_FALSE(graceful.recordMiss(0.0));
    EXPECT_FALSE(graceful.recordMiss(0.1));
    EXPECT_FALSE(graceful.recordMiss(0.2));
    EXPECT_FALSE(graceful.recordMiss(0.3));
    EXPECT_TRUE(graceful.recordMiss(0.4));
    EXPECT_EQ(graceful.misses, 5);

    NativeWindowMissTracker counting{.limit = 3};
    EXPECT_FALSE(counting.recordMiss(0));
    EXPECT_FALSE(counting.recordMiss(0));
    EXPECT_TRUE(counting.recordMiss(0));
    counting.reset();
    EXPECT_EQ(counting, (NativeWindowMissTracker{.limit = 3}));
}

TEST(ConversationSettlerTest, Commits)
{
    const QList<ConversationMessage> a{message(QStringLiteral("一")), message(QStringLiteral("二"))};
    const QList<ConversationMessage> c{message(QStringLiteral("三"))};
    struct Case {
        const char* name;
        QList<std::pair<ConversationSnapshot, bool>> reads;
    };
    const Case cases[] = {
        {"the second identical read commits",
         {{snapshot(QStringLiteral("A"), a), false}, {snapshot(QStringLiteral("A"), a), true}}},
        {"a new title with the old messages commits on its sixth read",
         {{snapshot(QStringLiteral("A"), a), false},
          {snapshot(QStringLiteral("A"), a), true},
          {snapshot(QStringLiteral("B"), a), false},
          {snapshot(QStringLiteral("B"), a), false},
          {snapshot(QStringLiteral("B"), a), false},
          {snapshot(QStringLiteral("B"), a), false},
          {snapshot(QStringLiteral("B"), a), false},
          {snapshot(QStringLiteral("B"), a), true}}},
        {"a new title with its own messages commits on the second read",
         {{snapshot(QStringLiteral("A"), a), false},
          {snapshot(QStringLiteral("A"), a), true},
          {snapshot(QStringLiteral("B"), c), false},
          {snapshot(QStringLiteral("B"), c), true}}},
        {"changing messages restart the early commit",
         {{snapshot(QStringLiteral("A"), a), false},
          {snapshot(QStringLiteral("A"), c), false},
          {snapshot(QStringLiteral("A"), c), true}}},
        {"an empty conversation commits on the second read",
         {{snapshot(QStringLiteral("A"), a), false},
          {snapshot(QStringLiteral("A"), a), true},
          {snapshot(QStringLiteral("B"), {}), false},
          {snapshot(QStringLiteral("B"), {}), true}}},
        {"a decorated title is the same conversation",
         {{snapshot(QStringLiteral("张三"), a), false},
          {snapshot(QStringLiteral("张三"), a), true},
          {snapshot(QStringLiteral("张三 (2)"), c), false},
          {snapshot(QStringLiteral("张三 (2)"), c), false}}},
    };
    for (const Case& k : cases) {
        ConversationSettler settler;
        int i = 0;
        for (const auto& [read, expected] : k.reads) {
            EXPECT_EQ(settler.settle(read), expected) << k.name << " read " << i;
            ++i;
        }
    }
}

TEST(ConversationSettlerTest, FlickerBackDropsTheCandidateAndNothingResets)
{
    const QList<ConversationMessage> a{message(QStringLiteral("一"))};
    ConversationSettler settler;
    settler.settle(snapshot(QStringLiteral("A"), a));
    settler.settle(snapshot(QStringLiteral("A"), a));
    settler.settle(snapshot(QStringLiteral("B"), a));
    ASSERT_TRUE(settler.candidate.has_value());
    EXPECT_FALSE(settler.settle(snapshot(QStringLiteral("A"), a)));
    EXPECT_EQ(settler.candidate, std::nullopt);
    EXPECT_FALSE(settler.settle(std::nullopt));
    EXPECT_EQ(settler, ConversationSettler{});
}

TEST(ConversationTitlesTest, Normalisation)
{
    const std::pair<const char*, const char*> cases[] = {
        {"  张三 \n", "张三"},
        {"张三 (3)", "张三"},
        {"项目群·12", "项目群"},
        {"张三 对方正在输入", "张三"},
        {"张三（输入中…）", "张三"},
        {"项目 讨论组", "项目 讨论组"},
        {"A-B", "A-B"},
        {"3-2", "3"},
        {"李四—", "李四"},
        {"", ""},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(normalizedConversationTitle(QString::fromUtf8(input)), QString::fromUtf8(expected)) << input;
    }
}

TEST(ConversationTitlesTest, TitleChange)
{
    struct Case {
        const char* expected;
        std::optional<QString> observed;
        bool changed;
    };
    const Case cases[] = {
        {"张三", QStringLiteral("张三 (2)"), false},
        {"张三 (2)", QStringLiteral("张三"), false},
        {"张三", QStringLiteral(" 张三 "), false},
        {"张三", QStringLiteral("李四"), true},
        {"张三", std::nullopt, false},
        {"张三", QStringLiteral("  \n"), false},
        {"张三", QStringLiteral("张三丰"), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(conversationTitleChanged(QString::fromUtf8(c.expected), c.observed), c.changed)
            << c.expected << " / " << c.observed.value_or(QStringLiteral("<none>")).toStdString();
    }
}

// Message keys start with the direction's name.
TEST(ConversationMessageTest, DirectionsUseExactlyTheirCaseNames)
{
    expectCaseNames(allCases<Direction>(), {"incoming", "outgoing", "system"}, fromString<Direction>);
}

} // namespace
