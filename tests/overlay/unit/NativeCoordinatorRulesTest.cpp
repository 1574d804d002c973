#include "overlay/NativeCoordinatorRules.h"

#include "chatapps/ConversationMemory.h"
#include "chatapps/ConversationSnapshot.h"

#include <gtest/gtest.h>

namespace wexora {
namespace {

// The refresh's decision for each combination of its inputs: the blocked reason is the first row that
// applies (switch off, onboarding, required update, trust), whatever the later inputs say.
TEST(NativeCoordinatorRulesTest, OutcomeFollowsTheStateTable)
{
    struct Row {
        NativeShieldInputs in;
        std::optional<QString> reason;
        bool shield, review, keys;
    };
    const QString off = QStringLiteral("已关闭");
    const QString guide = QStringLiteral("完成引导后开启");
    const QString upgrade = QStringLiteral("需要升级");
    const QString access = QStringLiteral("需要辅助功能权限");
    // trusted, onboarding done, native shield, cool check, update required, quick reply installed
    const Row rows[] = {
        {{true, true, true, true, false, true}, std::nullopt, true, true, true},
        {{true, true, true, false, false, true}, std::nullopt, true, false, true},
        {{true, true, false, true, false, true}, off, false, true, true},
        {{true, true, false, false, false, true}, off, false, false, true},
        {{true, false, true, true, false, true}, guide, false, false, true},
        {{true, false, false, true, false, true}, off, false, false, true},
        {{true, true, true, true, true, true}, upgrade, false, false, true},
        {{false, true, true, true, false, true}, access, false, false, false},
        {{false, false, true, true, false, true}, guide, false, false, false},
        {{false, true, true, true, true, true}, upgrade, false, false, false},
        {{false, false, false, false, true, true}, off, false, false, false},
        // Without the quick reply the keys follow the shield switch as well as trust.
        {{true, true, false, true, false, false}, off, false, true, false},
        {{true, true, true, true, false, false}, std::nullopt, true, true, true},
    };
    for (const Row& row : rows) {
        const NativeShieldOutcome out = nativeShieldOutcome(row.in);
        SCOPED_TRACE(::testing::Message()
                     << "trusted " << row.in.trusted << " onboarding " << row.in.onboardingDone << " shield "
                     << row.in.nativeShield << " cool " << row.in.coolCheck << " update " << row.in.updateRequired
                     << " quick reply " << row.in.quickReplyInstalled);
        EXPECT_EQ(out.blockedReason, row.reason);
        EXPECT_EQ(out.shieldActive, row.shield);
        EXPECT_EQ(out.feishuReviewAllowed, row.review);
        EXPECT_EQ(out.guardWanted(), row.shield || row.review);
        EXPECT_EQ(out.counterKeysWanted, row.keys);
    }
}

TEST(NativeCoordinatorRulesTest, ChromeBandIsTheTopStripAndTheEdgesInsideTheWindow)
{
    const QRectF window(100, 100, 800, 600); // right 900, bottom 700
    struct Row {
        QPointF at;
        bool chrome;
    };
    const Row rows[] = {
        {{500, 143}, true},   // 43 below the top
        {{500, 144}, false},  // 44 below the top, far from the other edges
        {{105.5, 400}, true}, // left edge
        {{106, 400}, false},  //
        {{894.5, 400}, true}, // right edge
        {{894, 400}, false},  //
        {{500, 694.5}, true}, // bottom edge
        {{500, 694}, false},  //
        {{500, 99}, false},   // above the window
        {{50, 120}, false},   // left of it, level with the title strip
        {{500, 700}, false},  // the bottom line itself is outside
        {{100, 100}, true},   // the top-left corner is inside
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.at.x() << ", " << row.at.y());
        EXPECT_EQ(isOnWindowChrome(window, row.at), row.chrome);
    }
}

TEST(NativeCoordinatorRulesTest, FeishuEntrySitsAboveTheComposersRightEnd)
{
    // A composer 300 wide at top 600 whose right edge is at 900.
    EXPECT_EQ(feishuEntryFrame(QRectF(600, 600, 300, 80)), QRectF(824, 564, 76, 28));
}

ConversationMessage conversationMessage(ConversationMessage::Direction direction, const QString& text,
                                        std::optional<QString> sender = std::nullopt)
{
    return ConversationMessage{.direction = direction, .sender = std::move(sender), .text = text};
}

using Direction = ConversationMessage::Direction;

TEST(NativeCoordinatorRulesTest, CounterContextAnswersTheNewestIncomingLine)
{
    ConversationSnapshot read{.title = QStringLiteral("项目群")};
    read.messages = {
        conversationMessage(Direction::incoming, QStringLiteral("早"), QStringLiteral("张三")),
        conversationMessage(Direction::system, QStringLiteral("李四加入了群聊")),
        conversationMessage(Direction::outgoing, QStringLiteral("收到")),
        conversationMessage(Direction::incoming, QStringLiteral("这都做不好？")),
        conversationMessage(Direction::outgoing, QStringLiteral("我看看")),
    };
    const auto context = counterContext(read, read.title, nullptr);
    ASSERT_TRUE(context.has_value());
    EXPECT_EQ(context->incoming, QStringLiteral("这都做不好？"));
    EXPECT_EQ(context->sender, QStringLiteral("项目群")) << "no sender read: the chat title stands in";
    // The outgoing line after it is not context, nor the system line.
    EXPECT_EQ(context->earlier, (QStringList{QStringLiteral("张三：早"), QStringLiteral("我：收到")}));
}

TEST(NativeCoordinatorRulesTest, CounterContextNeedsAReadWithAnIncomingLine)
{
    EXPECT_EQ(counterContext(std::nullopt, QStringLiteral("项目群"), nullptr), std::nullopt);
    ConversationSnapshot read{.title = QStringLiteral("项目群")};
    read.messages = {conversationMessage(Direction::outgoing, QStringLiteral("在吗")),
                     conversationMessage(Direction::system, QStringLiteral("对方已读")),
                     conversationMessage(Direction::incoming, QString(), QStringLiteral("张三"))};
    EXPECT_EQ(counterContext(read, read.title, nullptr), std::nullopt);
}

TEST(NativeCoordinatorRulesTest, CounterContextTakesEarlierLinesFromMemoryWhenItHoldsTheLine)
{
    const QString title = QStringLiteral("项目群");
    // Twenty lines, scrolled past long ago, are remembered; the read shows only the last two.
    QList<ConversationMessage> history;
    for (int i = 0; i < 20; ++i)
        history.append(
            conversationMessage(Direction::incoming, QStringLiteral("第%1条").arg(i), QStringLiteral("张三")));
    history.append(conversationMessage(Direction::incoming, QStringLiteral("你怎么还没交"), QStringLiteral("王五")));
    ConversationSnapshot full{.title = title, .messages = history};
    ConversationMemory memory;
    memory.record(full.contextLines(title), title);

    ConversationSnapshot read{.title = title, .messages = history.mid(19)};
    const auto remembered = counterContext(read, title, &memory);
    ASSERT_TRUE(remembered.has_value());
    EXPECT_EQ(remembered->sender, QStringLiteral("王五"));
    ASSERT_EQ(remembered->earlier.size(), 14);
    EXPECT_EQ(remembered->earlier.front(), QStringLiteral("张三：第6条"));
    EXPECT_EQ(remembered->earlier.back(), QStringLiteral("张三：第19条"));

    // Another chat's memory does not hold the line: only the read's own lines.
    const auto fromRead = counterContext(read, QStringLiteral("别的群"), &memory);
    ASSERT_TRUE(fromRead.has_value());
    EXPECT_EQ(fromRead->earlier, QStringList{QStringLiteral("张三：第19条")});
}

} // namespace
} // namespace wexora
