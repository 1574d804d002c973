#include "chatapps/ConversationMemory.h"
#include "chatapps/ConversationSnapshot.h"
#include "engine/MessageFingerprint.h"

#include <gtest/gtest.h>

using namespace wexora;

namespace {

const QString kChat = QStringLiteral("项目群");

// Native lines: identified by their content only.
ContextLine native(const QString& text, std::optional<QString> day = std::nullopt)
{
    return {.id = QStringLiteral("fp:incoming|-|") + messageFingerprint(text),
            .text = text,
            .direction = MessageDirection::incoming,
            .sender = QStringLiteral("王总"),
            .day = std::move(day)};
}

ContextLine withId(const QString& id, const QString& text)
{
    return {.id = id, .text = text, .direction = MessageDirection::incoming};
}

QList<ContextLine> numbered(int from, int to)
{
    QList<ContextLine> lines;
    for (int i = from; i < to; ++i)
        lines.append(native(QStringLiteral("第%1条").arg(i)));
    return lines;
}

QStringList texts(const QList<ContextLine>& lines)
{
    QStringList result;
    for (const ContextLine& line : lines)
        result.append(line.text);
    return result;
}

TEST(ConversationMemory, IdentityKeys)
{
    EXPECT_EQ(ConversationMemory::identityKey(withId(QStringLiteral("m1"), QStringLiteral("x"))),
              QStringLiteral("id:m1"));
    ContextLine line = native(QStringLiteral("  明天 \n 交 "));
    EXPECT_EQ(ConversationMemory::identityKey(line), QStringLiteral("c:in|王总|明天 交")) << "fp ids count as content";
    line.direction = MessageDirection::outgoing;
    line.sender.reset();
    EXPECT_EQ(ConversationMemory::identityKey(line), QStringLiteral("c:out||明天 交"));
    line.direction = MessageDirection::unknown;
    line.id.clear();
    line.day = QStringLiteral("昨天");
    EXPECT_EQ(ConversationMemory::identityKey(line), QStringLiteral("c:in||明天 交")) << "the day never counts";
}

TEST(ConversationMemory, OverlapOffsets)
{
    const QList<ContextLine> stored = numbered(0, 10);
    const ContextLine a = native(QStringLiteral("好的"));
    struct Case {
        const char* what;
        QList<ContextLine> stored;
        QList<ContextLine> incoming;
        std::optional<int> expected;
    };
    const Case cases[] = {
        {"nothing stored", {}, numbered(0, 3), std::nullopt},
        {"nothing read", stored, {}, std::nullopt},
        {"the tail repeated and newer lines", stored, numbered(5, 13), 5},
        {"scrolled up before the stored lines", stored, numbered(-5, 3), -5},
        {"one shared native line is no overlap", stored, numbered(9, 12), std::nullopt},
        {"one shared line with a real id is",
         {withId(QStringLiteral("m1"), QStringLiteral("x"))},
         {withId(QStringLiteral("m1"), QStringLiteral("x")), withId(QStringLiteral("m2"), QStringLiteral("y"))},
         0},
        {"a mismatch inside the overlap",
         stored,
         {native(QStringLiteral("第5条")), native(QStringLiteral("别的")), native(QStringLiteral("第7条"))},
         std::nullopt},
        {"the longest overlap wins", {a, a, native(QStringLiteral("b")), a, a, a}, {a, a, a}, 3},
        {"equal overlaps: the later offset", {a, a, a, a}, {a, a}, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConversationMemory::overlapOffset(c.stored, c.incoming), c.expected) << c.what;
}

TEST(ConversationMemory, RecordingMergesReads)
{
    ConversationMemory memory;
    memory.record({native(QStringLiteral(" ")), native(QStringLiteral("\n"))}, kChat);
    EXPECT_TRUE(memory.chats().isEmpty()) << "a read of blank lines changes nothing";

    memory.record(numbered(0, 25), kChat);
    memory.record(numbered(15, 28), kChat);
    EXPECT_EQ(texts(memory.lines(kChat)), texts(numbered(0, 28))) << "the tail repeated, three appended";

    memory.record(numbered(20, 35), kChat);
    EXPECT_EQ(texts(memory.lines(kChat)), texts(numbered(5, 35))) << "at most 30, the oldest dropped first";

    memory.record(numbered(0, 10), kChat);
    EXPECT_EQ(texts(memory.lines(kChat)), texts(numbered(0, 35)).mid(5)) << "scrolled up: before the stored lines";

    memory.record({native(QStringLiteral("第34条")), native(QStringLiteral("新会话"))}, kChat);
    EXPECT_EQ(texts(memory.lines(kChat)), (QStringList{QStringLiteral("第34条"), QStringLiteral("新会话")}))
        << "one shared native line: the read replaces the stored lines";
    EXPECT_TRUE(memory.lines(QStringLiteral("别的群")).isEmpty());
}

TEST(ConversationMemory, ScrolledUpReadStartsTheList)
{
    ConversationMemory memory;
    memory.record(numbered(0, 10), kChat);
    memory.record(numbered(-5, 3), kChat);
    EXPECT_EQ(texts(memory.lines(kChat)), texts(numbered(-5, 10)));
    memory.record(numbered(-30, -3), kChat);
    EXPECT_EQ(texts(memory.lines(kChat)), texts(numbered(-20, 10))) << "cut to the last 30";
}

TEST(ConversationMemory, DaysAreFilledFromReadsAndStoredLines)
{
    ConversationMemory memory;
    memory.record({native(QStringLiteral("一"), QStringLiteral("昨天")), native(QStringLiteral("二")),
                   native(QStringLiteral("三"), QStringLiteral("今天"))},
                  kChat);
    const QList<ContextLine> first = memory.lines(kChat);
    EXPECT_EQ(first[1].day, QStringLiteral("昨天")) << "filled forward";

    // The next read carries no day separators: its lines take the stored labels they overlap, then fill forward.
    memory.record({native(QStringLiteral("二")), native(QStringLiteral("三")), native(QStringLiteral("四"))}, kChat);
    const QList<ContextLine> merged = memory.lines(kChat);
    ASSERT_EQ(merged.size(), 4);
    EXPECT_EQ(merged[0].day, QStringLiteral("昨天"));
    EXPECT_EQ(merged[1].day, QStringLiteral("昨天"));
    EXPECT_EQ(merged[2].day, QStringLiteral("今天"));
    EXPECT_EQ(merged[3].day, QStringLiteral("今天"));
}

TEST(ConversationMemory, ContextForALineOrAnId)
{
    ConversationMemory memory;
    QList<ContextLine> lines = numbered(0, 20);
    lines.insert(5, native(QStringLiteral("重复")));
    lines.append(native(QStringLiteral("重复")));
    lines.append(native(QStringLiteral("最后")));
    memory.record(lines, kChat);

    const auto found = memory.contextForLine(kChat, native(QStringLiteral("重复")), 15);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->line.text, QStringLiteral("重复"));
    EXPECT_EQ(texts(found->before), texts(numbered(6, 20))) << "the newest occurrence, 14 lines before it";
    EXPECT_EQ(memory.contextForLine(kChat, native(QStringLiteral("没见过")), 15), std::nullopt);
    EXPECT_EQ(memory.contextForLine(QStringLiteral("别的群"), native(QStringLiteral("重复")), 15), std::nullopt);
    const auto first = memory.contextForLine(kChat, native(QStringLiteral("第0条")), 15);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->before.isEmpty());
    EXPECT_TRUE(memory.contextForLine(kChat, native(QStringLiteral("最后")), 0)->before.isEmpty());

    memory.record({withId(QStringLiteral("m1"), QStringLiteral("甲")),
                   withId(QStringLiteral("m2"), QStringLiteral("乙")),
                   withId(QStringLiteral("m3"), QStringLiteral("丙"))},
                  QStringLiteral("飞书群"));
    const auto byId = memory.contextForID(QStringLiteral("飞书群"), QStringLiteral("m3"), 2);
    ASSERT_TRUE(byId);
    EXPECT_EQ(byId->line.text, QStringLiteral("丙"));
    EXPECT_EQ(texts(byId->before), QStringList{QStringLiteral("乙")});
    EXPECT_EQ(memory.contextForID(QStringLiteral("飞书群"), QStringLiteral("m"), 15), std::nullopt);
}

TEST(ConversationSnapshotContextLines, OneLinePerMessageWithText)
{
    ConversationSnapshot snapshot;
    snapshot.title = kChat;
    snapshot.messages = {
        {.direction = ConversationMessage::Direction::system, .text = QStringLiteral("王总加入了群聊")},
        {.direction = ConversationMessage::Direction::incoming,
         .sender = QStringLiteral("王总"),
         .text = QStringLiteral("方案呢"),
         .day = QStringLiteral("昨天")},
        {.direction = ConversationMessage::Direction::incoming, .text = QStringLiteral("在吗")},
        {.direction = ConversationMessage::Direction::outgoing, .text = QStringLiteral("在")},
        {.direction = ConversationMessage::Direction::incoming,
         .sender = QStringLiteral("李四"),
         .hasAttachment = true},
    };
    const QList<ContextLine> lines = snapshot.contextLines(QStringLiteral("单聊对象"));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], (ContextLine{.id = QStringLiteral("fp:incoming|") + messageFingerprint(QStringLiteral("王总")) +
                                           QLatin1Char('|') + messageFingerprint(QStringLiteral("方案呢")),
                                     .text = QStringLiteral("方案呢"),
                                     .direction = MessageDirection::incoming,
                                     .sender = QStringLiteral("王总"),
                                     .day = QStringLiteral("昨天")}));
    EXPECT_EQ(lines[1].sender, QStringLiteral("单聊对象")) << "the fallback sender";
    EXPECT_EQ(lines[1].id, QStringLiteral("fp:incoming|-|") + messageFingerprint(QStringLiteral("在吗")))
        << "the id names no sender the message did not carry";
    EXPECT_EQ(lines[2].direction, MessageDirection::outgoing);
    EXPECT_EQ(lines[2].sender, std::nullopt);
}

} // namespace
