#include "ScriptedSession.h"

#include "engine/ShieldEngine.h"
#include "support/RunTask.h"

#include <gtest/gtest.h>

namespace wexora {
namespace {

const QString kCounterChat = QStringLiteral("项目群");

FeishuRawWebMessage counterRow(int n, QString text, QString direction = QStringLiteral("other"))
{
    FeishuRawWebMessage made;
    made.key = QStringLiteral("k%1").arg(n);
    made.text = std::move(text);
    made.len = made.text.size();
    made.direction = std::move(direction);
    made.visible = true;
    made.y = n * 10.0;
    return made;
}

QString line(int n)
{
    return QStringLiteral("第%1条：明天下午开会讨论方案").arg(n);
}

ShieldedMessage message(QString id, QString text, MessageDirection direction)
{
    ShieldedMessage made;
    made.id = std::move(id);
    made.original = std::move(text);
    made.direction = direction;
    return made;
}

// A signed-in page with the protected chat open, showing rows first..last (all from others).
void showRows(ScriptedHarness& h, int first, int last)
{
    QList<FeishuRawWebMessage> rows;
    for (int n = first; n <= last; ++n)
        rows.append(counterRow(n, line(n)));
    h.m_page.rows = rows;
}

struct Open {
    ScriptedHarness h;
    ShieldSession* session = nullptr;

    explicit Open(bool protectedChat = true)
    {
        if (protectedChat)
            h.m_store.addChat(kCounterChat, ProtectedChat::Kind::group, ChatSource::feishu);
        h.m_page.conversations = QList{FeishuConversationItem{.title = kCounterChat, .index = 0, .selected = true}};
        h.m_page.title = std::optional(kCounterChat);
        showRows(h, 1, 3);
        session = &h.make();
        session->start();
        h.m_page.setAuthState(FeishuAuthState::conversationOpen);
        EXPECT_TRUE(waitUntil([&] { return session->messages().size() == 3; }));
    }

    void read(int first, int last)
    {
        showRows(h, first, last);
        session->pollWebClient();
        EXPECT_TRUE(waitUntil([&] {
            return !session->isTicking() && !session->messages().isEmpty() &&
                   session->messages().last().original == line(last);
        }));
    }
};

TEST(ShieldSessionCounter, TheTargetIsAQuotedMessageFromOthersElseTheNewestOneWithText)
{
    const auto in = MessageDirection::incoming;
    const auto out = MessageDirection::outgoing;
    const auto unknown = MessageDirection::unknown;
    struct Case {
        const char* name;
        QList<ShieldedMessage> messages;
        std::optional<ShieldedMessage> quote;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"newest from others", {message("a", "一", in), message("b", "二", in)}, std::nullopt, QStringLiteral("b")},
        {"own newest skipped", {message("a", "一", in), message("b", "二", out)}, std::nullopt, QStringLiteral("a")},
        {"blank skipped", {message("a", "一", unknown), message("b", " \n", in)}, std::nullopt, QStringLiteral("a")},
        {"quote first",
         {message("a", "一", in), message("b", "二", in)},
         message("q", "引用", in),
         QStringLiteral("q")},
        {"own quote ignored", {message("a", "一", in)}, message("q", "引用", out), QStringLiteral("a")},
        {"only own", {message("a", "一", out)}, std::nullopt, std::nullopt},
        {"nothing", {}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto target = ShieldSession::counterTarget(c.messages, c.quote);
        EXPECT_EQ(target ? std::optional(target->id) : std::nullopt, c.expected) << c.name;
    }
}

TEST(ShieldSessionCounter, StartDraftsFromTheMemoryBeyondWhatIsShown)
{
    Open o;
    ShieldSession& session = *o.session;
    // Scrolled on: the first two rows are no longer shown, the memory still has them.
    o.read(3, 6);
    EXPECT_EQ(session.messages().size(), 4);
    ASSERT_EQ(session.memory().lines(kCounterChat).size(), 6);

    o.h.m_store.updateSettings([](ShieldSettings& s) {
        s.lastCounterStyle = CounterStyle::antiPUA;
        s.maskNames = false;
    });
    ASSERT_TRUE(session.canStartCounter());
    session.startCounter();
    CounterSession& counter = session.counter();
    ASSERT_TRUE(counter.context());
    EXPECT_EQ(counter.context()->incoming, line(6));
    EXPECT_EQ(counter.context()->sender, kCounterChat) << "a row without a sender is answered as the chat";
    QStringList expected;
    for (int n = 1; n <= 5; ++n)
        expected.append(QStringLiteral("对方：") + line(n));
    EXPECT_EQ(counter.context()->earlier, expected);
    EXPECT_EQ(counter.style(), CounterStyle::antiPUA);
    EXPECT_EQ(counter.phase(), CounterSession::Phase::ready) << "the local rules draft at once";
    EXPECT_FALSE(counter.text().isEmpty());

    const auto started = o.h.events(QStringLiteral("counterStarted"));
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].platform, QStringLiteral("feishu"));
    EXPECT_EQ(started[0].fields, (QMap<QString, QString>{{QStringLiteral("style"), QStringLiteral("antiPUA")},
                                                         {QStringLiteral("polish"), QStringLiteral("false")},
                                                         {QStringLiteral("context"), QStringLiteral("5")}}));
}

TEST(ShieldSessionCounter, ARunningCounterKeepsItsStyleAndMaskingFollowsTheSetting)
{
    Open o;
    ShieldSession& session = *o.session;
    session.startCounter();
    session.counter().selectStyle(CounterStyle::thickBlack);
    o.h.m_store.updateSettings([](ShieldSettings& s) {
        s.lastCounterStyle = CounterStyle::soul;
        s.maskNames = true;
    });
    session.startCounter();
    EXPECT_EQ(session.counter().style(), CounterStyle::thickBlack);
    ASSERT_TRUE(session.counter().maskNames());
    EXPECT_EQ(*session.counter().maskNames(), session.namesInView());
}

TEST(ShieldSessionCounter, WithoutAnythingToAnswerTheBannerSaysSoAndWithoutAChatNothingHappens)
{
    Open o;
    ShieldSession& session = *o.session;
    o.h.m_page.rows = QList{counterRow(7, line(7), QStringLiteral("self"))};
    session.pollWebClient();
    ASSERT_TRUE(waitUntil([&] { return session.messages().size() == 1; }));
    EXPECT_FALSE(session.canStartCounter());
    session.startCounter();
    EXPECT_EQ(session.banner(), ShieldSession::kNothingToCounterText);
    EXPECT_EQ(session.counter().phase(), CounterSession::Phase::idle);

    ScriptedHarness idle;
    ShieldSession& closed = idle.make();
    closed.startCounter();
    EXPECT_FALSE(closed.banner());
    EXPECT_TRUE(idle.events(QStringLiteral("counterStarted")).empty());
}

TEST(ShieldSessionCounter, AnotherChatResetsTheCounterAndUnprotectedChatsAreNotRemembered)
{
    Open o;
    ShieldSession& session = *o.session;
    session.startCounter();
    ASSERT_NE(session.counter().phase(), CounterSession::Phase::idle);
    o.h.m_page.title = std::optional(QStringLiteral("闲聊"));
    session.pollWebClient();
    ASSERT_TRUE(waitUntil([&] { return session.currentTitle() == QStringLiteral("闲聊") && !session.isTicking(); }));
    EXPECT_EQ(session.counter().phase(), CounterSession::Phase::idle);
    EXPECT_FALSE(session.counter().context());

    // The chat is no longer protected: its lines leave the memory at the next rebuild.
    o.h.m_page.title = std::optional(kCounterChat);
    session.pollWebClient();
    ASSERT_TRUE(waitUntil([&] { return session.messages().size() == 3; }));
    ASSERT_FALSE(session.memory().lines(kCounterChat).isEmpty());
    o.h.m_store.removeChat(kCounterChat, ChatSource::feishu);
    session.rebuildMessages();
    EXPECT_TRUE(session.memory().chats().isEmpty());
}

TEST(ShieldSessionCounter, TheMemoryIsEmptiedAtTheSignInWallAndWhenTheSitesDataAreCleared)
{
    {
        Open o;
        ASSERT_FALSE(o.session->memory().chats().isEmpty());
        o.h.m_page.setAuthState(FeishuAuthState::needsLogin);
        ASSERT_TRUE(waitUntil([&] { return o.session->sawLoginWall(); }));
        EXPECT_TRUE(o.session->memory().chats().isEmpty());
    }
    {
        Open o;
        ASSERT_FALSE(o.session->memory().chats().isEmpty());
        o.session->reloadAfterWebsiteDataCleared();
        ASSERT_TRUE(waitUntil([&] { return o.session->memory().chats().isEmpty(); }));
        EXPECT_FALSE(o.session->currentTitle());
    }
}

TEST(ShieldSessionCounter, ARebuiltEngineHandsItsServiceToTheCounter)
{
    Open o;
    ShieldSession& session = *o.session;
    ASSERT_EQ(session.counter().service(), session.engine().service());
    session.setSimulateServiceDown(true);
    EXPECT_EQ(session.counter().service(), session.engine().service());
    session.startCounter();
    EXPECT_EQ(session.counter().phase(), CounterSession::Phase::failed) << "the failing local service";
}

} // namespace
} // namespace wexora
