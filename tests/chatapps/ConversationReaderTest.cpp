#include "chatapps/ConversationReader.h"
#include "platform/AXNames.h"

#include <gtest/gtest.h>

using namespace wexora;
using Direction = ConversationMessage::Direction;

namespace {

// Builds a node list the way a dump would: parents before children, parent indices.
class Dump {
public:
    int add(const QString& role, std::optional<QRectF> frame, std::optional<int> parent = std::nullopt,
            std::optional<QString> value = std::nullopt)
    {
        AXNode node;
        node.role = role;
        node.frame = frame;
        node.parent = parent;
        node.depth = parent ? m_nodes[*parent].depth + 1 : 0;
        node.value = std::move(value);
        m_nodes.append(node);
        return int(m_nodes.size() - 1);
    }
    AXNode& operator[](int i) { return m_nodes[i]; }
    const QList<AXNode>& nodes() const { return m_nodes; }

private:
    QList<AXNode> m_nodes;
};

const QRectF kWindow(0, 0, 1200, 800);

TEST(IsTimestampTextTest, Table)
{
    const std::pair<const char*, bool> cases[] = {
        {"12:30", true},
        {"昨天 12:30", true},
        {"星期三 9:05", true},
        {"2024-05-01", true},
        {"2024年5月1日 12:30", true},
        {"5月1日", true},
        {"5月1日 8:00", true},
        {"  ", true},
        {"2024", true},
        {"张三", false},
        {"外部", false},
        {"12:30 开会", false},
        {"项目群 (12)", false},
        {"2024/5/1", true},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(isTimestampText(QString::fromUtf8(text)), expected) << text;
    }
}

// A window with a splitter at 300, a scroll area holding the table, a title, and optional extras.
struct Window {
    Dump dump;
    int window = 0;
    int scroll = 0;
    int table = 0;
    int title = 0;
};

Window standardWindow()
{
    Window w;
    w.window = w.dump.add(ax::role::window, kWindow);
    w.dump.add(ax::role::splitter, QRectF(300, 0, 1, 800), w.window);
    w.title = w.dump.add(ax::role::staticText, QRectF(320, 20, 60, 20), w.window, QStringLiteral("张三"));
    w.scroll = w.dump.add(ax::role::scrollArea, QRectF(300, 60, 900, 740), w.window);
    w.table = w.dump.add(ax::role::table, QRectF(300, 60, 900, 600), w.scroll);
    return w;
}

TEST(ConversationReaderLayoutTest, StandardWindow)
{
    Window w = standardWindow();
    w.dump.add(ax::role::staticText, QRectF(390, 23, 40, 16), w.window, QStringLiteral("外部"));
    w.dump.add(ax::role::staticText, QRectF(1100, 22, 40, 16), w.window, QStringLiteral("昨天 12:30"));
    const auto layout = ConversationReader::layout(w.dump.nodes(), kWindow, std::nullopt);
    ASSERT_TRUE(layout.has_value());
    EXPECT_EQ(layout->table, w.table);
    EXPECT_EQ(layout->scrollArea, w.scroll);
    EXPECT_EQ(layout->header, (QList<int>{w.title, w.title + 3}));
    EXPECT_EQ(layout->visible, QRectF(300, 60, 900, 740));
    EXPECT_EQ(layout->tableFrame, QRectF(300, 60, 900, 600));
}

TEST(ConversationReaderLayoutTest, TableChoice)
{
    // Two tables between the bounds: the larger wins; one left of the left bound never does.
    Window w = standardWindow();
    const int big = w.dump.add(ax::role::table, QRectF(400, 60, 800, 700), w.window);
    w.dump.add(ax::role::table, QRectF(0, 60, 290, 740), w.window);
    EXPECT_EQ(ConversationReader::layout(w.dump.nodes(), kWindow, std::nullopt)->table, big);
    EXPECT_EQ(ConversationReader::layout(w.dump.nodes(), std::nullopt, std::nullopt), std::nullopt);
    EXPECT_EQ(ConversationReader::layout(w.dump.nodes(), QRectF(0, 0, 0, 800), std::nullopt), std::nullopt);
}

TEST(ConversationReaderLayoutTest, WithoutSplittersTheColumnStartsAt30Percent)
{
    Dump d;
    const int window = d.add(ax::role::window, kWindow);
    d.add(ax::role::staticText, QRectF(400, 20, 60, 20), window, QStringLiteral("张三"));
    // midX 350 lies left of 0.3 × 1200 = 360.
    d.add(ax::role::table, QRectF(0, 60, 700, 600), window);
    EXPECT_EQ(ConversationReader::layout(d.nodes(), kWindow, std::nullopt), std::nullopt);
    const int table = d.add(ax::role::table, QRectF(0, 60, 740, 600), window); // midX 370
    EXPECT_EQ(ConversationReader::layout(d.nodes(), kWindow, std::nullopt)->table, table);
    // Given bounds win over the proportions.
    EXPECT_EQ(ConversationReader::layout(d.nodes(), kWindow, NativeChatBounds{380.0, std::nullopt}), std::nullopt);
}

TEST(ConversationReaderLayoutTest, HeaderTexts)
{
    struct Case {
        const char* name;
        QRectF frame;
        QString text;
        bool counts;
    };
    const Case cases[] = {
        {"3 points into the visible area", QRectF(500, 23, 40, 40), QStringLiteral("外部"), true},
        {"5 points into it", QRectF(500, 25, 40, 40), QStringLiteral("外部"), false},
        {"a time", QRectF(500, 20, 40, 16), QStringLiteral("12:30"), false},
        {"digits only", QRectF(500, 20, 40, 16), QStringLiteral("2024"), false},
        {"above the window", QRectF(500, -10, 40, 16), QStringLiteral("外部"), false},
        {"outside the column", QRectF(100, 20, 40, 16), QStringLiteral("外部"), false},
    };
    for (const Case& c : cases) {
        Window w = standardWindow();
        const int index = w.dump.add(ax::role::staticText, c.frame, w.window, c.text);
        const auto layout = ConversationReader::layout(w.dump.nodes(), kWindow, std::nullopt);
        ASSERT_TRUE(layout.has_value()) << c.name;
        EXPECT_EQ(layout->header.contains(index), c.counts) << c.name;
    }
    // Texts inside the table or a row are never header texts; no header text, no layout.
    Dump d;
    const int window = d.add(ax::role::window, kWindow);
    const int table = d.add(ax::role::table, QRectF(300, 60, 900, 600), window);
    d.add(ax::role::staticText, QRectF(320, 20, 60, 20), table, QStringLiteral("张三"));
    const int row = d.add(ax::role::row, QRectF(300, 0, 900, 40), window);
    d.add(ax::role::staticText, QRectF(320, 20, 60, 20), row, QStringLiteral("李四"));
    EXPECT_EQ(ConversationReader::layout(d.nodes(), kWindow, std::nullopt), std::nullopt);
}

TEST(ConversationReaderLayoutTest, HeaderReadingOrderUsesTenPointBands)
{
    Window w = standardWindow();
    const int right = w.dump.add(ax::role::staticText, QRectF(600, 10.0, 40, 10), w.window, QStringLiteral("乙"));
    const int left = w.dump.add(ax::role::staticText, QRectF(500, 19.9, 40, 10), w.window, QStringLiteral("甲"));
    const int lower = w.dump.add(ax::role::staticText, QRectF(400, 20.0, 40, 10), w.window, QStringLiteral("丙"));
    const auto layout = ConversationReader::layout(w.dump.nodes(), kWindow, std::nullopt);
    ASSERT_TRUE(layout.has_value());
    EXPECT_EQ(layout->header, (QList<int>{left, right, w.title, lower}));
}

TEST(ConversationReaderTrimTest, ComposerCutsTheVisibleArea)
{
    const QRectF visible(300, 60, 900, 740); // midY 430, maxY 800
    struct Case {
        const char* name;
        QString role;
        QRectF frame;
        QRectF expected;
    };
    const Case cases[] = {
        {"scroll area at 70 %", ax::role::scrollArea, QRectF(300, 578, 900, 222), QRectF(300, 60, 900, 514)},
        {"a text area cuts nothing", ax::role::textArea, QRectF(300, 578, 900, 222), visible},
        {"a button in the upper half", ax::role::button, QRectF(400, 200, 60, 20), visible},
        {"a list reaching 2 points below", ax::role::list, QRectF(300, 700, 900, 102), QRectF(300, 60, 900, 636)},
        {"a list reaching 3 points below", ax::role::list, QRectF(300, 700, 900, 103), visible},
        {"a 4-point-high button", ax::role::button, QRectF(400, 700, 60, 4), visible},
    };
    for (const Case& c : cases) {
        Window w = standardWindow();
        w.dump.add(c.role, c.frame, w.window);
        EXPECT_EQ(ConversationReader::trimVisibleFrame(w.dump.nodes(), w.table, visible, 300, 1200), c.expected)
            << c.name;
    }
    // A button inside the table is part of a message, not the composer.
    Window w = standardWindow();
    w.dump.add(ax::role::button, QRectF(400, 700, 60, 20), w.table);
    EXPECT_EQ(ConversationReader::trimVisibleFrame(w.dump.nodes(), w.table, visible, 300, 1200), visible);
}

TEST(ConversationReaderRowsTest, RowsWithoutFramesGiveNothing)
{
    Window w = standardWindow();
    const int row = w.dump.add(ax::role::row, std::nullopt, w.table);
    w.dump.add(ax::role::textArea, QRectF(360, 100, 200, 30), row, QStringLiteral("你好"));
    // A framed child of the table does not rescue it: rows present means rows only.
    w.dump.add(ax::role::group, QRectF(300, 200, 900, 40), w.table);
    EXPECT_TRUE(ConversationReader::rowGroups(w.dump.nodes(), w.table).isEmpty());
    EXPECT_TRUE(ConversationReader::messages(w.dump.nodes(), w.table, QRectF(300, 60, 900, 600)).isEmpty());
}

TEST(ConversationReaderRowsTest, ChildrenGroupByGeometryWithoutRows)
{
    Window w = standardWindow();
    const auto child = [&](double top, double bottom) {
        return w.dump.add(ax::role::group, QRectF(300, top, 900, bottom - top), w.table);
    };
    const int a = child(60 + 0, 60 + 40);
    const int b = child(60 + 35, 60 + 80);
    const int c = child(60 + 100, 60 + 140);
    const int lineHigh = w.dump.add(ax::role::group, QRectF(300, 60 + 90, 900, 2), w.table);
    const int lineLow = w.dump.add(ax::role::group, QRectF(300, 60 + 120, 900, 2), w.table);
    const int inner = w.dump.add(ax::role::staticText, QRectF(310, 62, 50, 10), a);
    const auto groups = ConversationReader::rowGroups(w.dump.nodes(), w.table);
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].members, (QList<int>{a, inner, b, lineHigh}));
    EXPECT_EQ(groups[0].frame, QRectF(300, 60, 900, 80));
    EXPECT_EQ(groups[1].members, (QList<int>{c, lineLow}));
    EXPECT_EQ(groups[1].frame, QRectF(300, 160, 900, 40));
}

// One row with a bubble; extras are added by each case.
struct Row {
    Window w = standardWindow();
    int row = 0;
    int bubble = 0;
    explicit Row(QRectF bubbleFrame, const QString& text = QStringLiteral("你好"))
    {
        row = w.dump.add(ax::role::row, QRectF(300, 100, 900, 80), w.table);
        bubble = w.dump.add(ax::role::textArea, bubbleFrame, row, text);
    }
    std::optional<ConversationMessage> read()
    {
        const auto groups = ConversationReader::rowGroups(w.dump.nodes(), w.table);
        EXPECT_EQ(groups.size(), 1);
        return ConversationReader::message(groups.first(), w.dump.nodes(), QRectF(300, 60, 900, 600),
                                           QRectF(300, 60, 900, 586));
    }
};

TEST(ConversationReaderMessageTest, DirectionByAvatarAndGeometry)
{
    struct Case {
        const char* name;
        QRectF bubble;
        std::optional<QRectF> image;
        Direction expected;
    };
    const Case cases[] = {
        {"square avatar left of the middle", QRectF(360, 120, 300, 30), QRectF(310, 104, 40, 40), Direction::incoming},
        {"the same avatar right of the middle", QRectF(360, 120, 300, 30), QRectF(1150, 104, 40, 40),
         Direction::outgoing},
        {"a 40 × 60 image is no avatar: geometry", QRectF(860, 120, 300, 30), QRectF(310, 104, 40, 60),
         Direction::outgoing},
        {"a 20-point image is no avatar", QRectF(360, 120, 300, 30), QRectF(1150, 104, 20, 20), Direction::incoming},
        {"no avatar, left margin smaller", QRectF(320, 120, 300, 30), std::nullopt, Direction::incoming},
        {"no avatar, right margin smaller", QRectF(880, 120, 300, 30), std::nullopt, Direction::outgoing},
        {"no avatar, margins within 10 %", QRectF(620, 120, 300, 30), std::nullopt, Direction::system},
    };
    for (const Case& c : cases) {
        Row r(c.bubble);
        if (c.image) {
            r.w.dump.add(ax::role::image, *c.image, r.row);
        }
        const auto m = r.read();
        ASSERT_TRUE(m.has_value()) << c.name;
        EXPECT_EQ(m->direction, c.expected) << c.name;
    }
}

TEST(ConversationReaderMessageTest, SenderIsTheLeftmostNameAboveAnIncomingBubble)
{
    Row r(QRectF(320, 130, 300, 30));
    r.w.dump.add(ax::role::staticText, QRectF(320, 110, 60, 14), r.row, QStringLiteral("李四"));
    r.w.dump.add(ax::role::staticText, QRectF(310, 112, 8, 14), r.row, QStringLiteral("王五"));
    r.w.dump.add(ax::role::staticText, QRectF(700, 100, 100, 14), r.row, QStringLiteral("居中")); // centred
    r.w.dump.add(ax::role::staticText, QRectF(300, 140, 10, 14), r.row,
                 QStringLiteral("下面")); // below the bubble top
    auto m = r.read();
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->sender, QStringLiteral("王五"));

    Row button(QRectF(320, 130, 300, 30));
    const int b = button.w.dump.add(ax::role::button, QRectF(320, 110, 60, 14), button.row);
    button.w.dump[b].title = QStringLiteral("赵六");
    EXPECT_EQ(button.read()->sender, QStringLiteral("赵六"));

    Row outgoing(QRectF(880, 130, 300, 30));
    outgoing.w.dump.add(ax::role::staticText, QRectF(1100, 110, 60, 14), outgoing.row, QStringLiteral("我"));
    EXPECT_EQ(outgoing.read()->sender, std::nullopt);
}

TEST(ConversationReaderMessageTest, TextAttachmentAndVisibility)
{
    Row r(QRectF(320, 130, 300, 30), QStringLiteral("  第一行"));
    r.w.dump.add(ax::role::textArea, QRectF(320, 160, 300, 30), r.row, QStringLiteral("第二行\n"));
    r.w.dump.add(ax::role::textArea, QRectF(320, 190, 0, 30), r.row, QStringLiteral("没有宽度"));
    auto m = r.read();
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->text, QStringLiteral("第一行\n第二行"));
    EXPECT_FALSE(m->hasAttachment);
    EXPECT_EQ(m->frame, QRectF(320, 130, 300, 30));
    EXPECT_EQ(m->rowFrame, QRectF(300, 100, 900, 80));

    EXPECT_TRUE(Row(QRectF(320, 130, 300, 30), QStringLiteral("图\uFFFC")).read()->hasAttachment);
    Row attached(QRectF(320, 130, 300, 30));
    const int image = attached.w.dump.add(ax::role::image, QRectF(330, 135, 10, 10), attached.bubble);
    attached.w.dump[image].subrole = ax::subrole::textAttachment;
    EXPECT_TRUE(attached.read()->hasAttachment);

    EXPECT_EQ(Row(QRectF(320, 700, 300, 30)).read(), std::nullopt);            // below the visible area
    EXPECT_EQ(Row(QRectF(320, 130, 300, 30), QString()).read(), std::nullopt); // no text
}

TEST(ConversationReaderMessagesTest, DaySeparatorsLabelTheMessagesBelowThem)
{
    Window w = standardWindow();
    const auto row = [&](double top, double height) {
        return w.dump.add(ax::role::row, QRectF(300, top, 900, height), w.table);
    };
    const auto separator = [&](double top, const QString& text) {
        const int r = row(top, 30);
        w.dump.add(ax::role::staticText, QRectF(700, top + 6, 100, 16), r, text);
    };
    const auto bubble = [&](double top, const QString& text) {
        const int r = row(top, 40);
        w.dump.add(ax::role::textArea, QRectF(320, top + 5, 200, 30), r, text);
    };
    separator(60, QStringLiteral("昨天 下午3:05"));
    bubble(90, QStringLiteral("一"));
    bubble(130, QStringLiteral("二"));
    separator(170, QStringLiteral("李四 加入了群聊")); // centred but no date: the day stays
    bubble(200, QStringLiteral("三"));
    separator(240, QStringLiteral("12:30"));
    bubble(270, QStringLiteral("四"));
    bubble(900, QStringLiteral("看不见")); // below the visible area
    const QRectF visible(300, 60, 900, 586);
    const auto messages = ConversationReader::messages(w.dump.nodes(), w.table, visible);
    ASSERT_EQ(messages.size(), 4);
    const QStringList days{QStringLiteral("昨天"), QStringLiteral("昨天"), QStringLiteral("昨天"),
                           QStringLiteral("今天")};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(messages[i].day, days[i]) << i;
    }
    // Row frames: groups that overlap the visible area, even by one point.
    bubble(645, QStringLiteral("露出一点"));
    const auto frames = ConversationReader::rowFrames(w.dump.nodes(), w.table, visible);
    EXPECT_EQ(frames.size(), 8);
    EXPECT_EQ(frames.last(), QRectF(300, 645, 900, 40));
}

} // namespace
