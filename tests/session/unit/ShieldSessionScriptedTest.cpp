#include "ScriptedSession.h"

#include "support/RunTask.h"

#include <gtest/gtest.h>

namespace wexora {
namespace {

using namespace std::chrono_literals;
using Kind = ShieldedMessage::Outcome::Kind;

const QString kScriptedThorny = QStringLiteral("这是什么破方案？？明天下午3点前重新发我");
const QString kScriptedCalm = QStringLiteral("明天下午开会讨论方案");
const QString kChat = QStringLiteral("项目群");

FeishuRawWebMessage row(QString key, QString text, QString direction, double y)
{
    FeishuRawWebMessage made;
    made.key = std::move(key);
    made.text = std::move(text);
    made.len = made.text.size();
    made.direction = std::move(direction);
    made.visible = true;
    made.y = y;
    return made;
}

// A signed-in page showing the protected chat with a calm, a thorny and an own message.
void showChat(ScriptedHarness& h)
{
    h.m_store.addChat(kChat, ProtectedChat::Kind::group, ChatSource::feishu);
    h.m_page.conversations = QList{FeishuConversationItem{.title = kChat, .index = 0, .selected = true}};
    h.m_page.title = std::optional(kChat);
    h.m_page.rows = QList{row(QStringLiteral("k1"), kScriptedCalm, QStringLiteral("other"), 10),
                          row(QStringLiteral("k2"), kScriptedThorny, QStringLiteral("other"), 20),
                          row(QStringLiteral("k3"), kScriptedThorny, QStringLiteral("self"), 30)};
}

TEST(ShieldSessionScripted, TheWebPathReadsTheOpenProtectedChatWithoutTheBrowser)
{
    ScriptedHarness h;
    showChat(h);
    ShieldSession& session = h.make();
    session.start();
    EXPECT_TRUE(session.isRunning());
    EXPECT_EQ(h.m_page.calls, (QStringList{QStringLiteral("openPage"), QStringLiteral("loadMessenger")}));

    h.m_page.setAuthState(FeishuAuthState::conversationOpen);
    ASSERT_TRUE(waitUntil([&] { return session.messages().size() == 3 && session.pendingCount() == 0; }));
    EXPECT_EQ(session.currentTitle(), kChat);
    EXPECT_EQ(session.messages()[0].outcome.kind(), Kind::clean);
    EXPECT_EQ(session.messages()[1].outcome.kind(), Kind::softened);
    EXPECT_EQ(session.messages()[2].outcome.kind(), Kind::clean) << "own messages are never judged";
    auto connected = h.events(QStringLiteral("feishuConnected"));
    ASSERT_EQ(connected.size(), 1u);
    EXPECT_EQ(connected[0].fields.value(QStringLiteral("ready")), QStringLiteral("complete")) << "the page's facts";

    // Another chat, not protected: its rows are never read.
    const int extractions = h.m_page.extractions;
    h.m_page.title = std::optional(QStringLiteral("闲聊"));
    session.pollWebClient();
    ASSERT_TRUE(waitUntil([&] { return session.currentTitle() == QStringLiteral("闲聊") && !session.isTicking(); }));
    EXPECT_TRUE(session.messages().isEmpty());
    EXPECT_EQ(h.m_page.extractions, extractions);
}

TEST(ShieldSessionScripted, ASignInWallAfterSigningInIsAnnouncedWithTheSkinsTextsAndEmptiesTheChat)
{
    struct Case {
        bool onboarded;
        bool bundleIdentifier;
        qsizetype posted;
    };
    for (const Case c : {Case{true, true, 1}, Case{false, true, 0}, Case{true, false, 0}}) {
        ScriptedHarness h;
        h.m_bundleIdentifier = c.bundleIdentifier;
        h.m_store.updateSettings([&](ShieldSettings& s) { s.onboardingDone = c.onboarded; });
        showChat(h);
        ShieldSession& session = h.make();
        session.start();
        h.m_page.setAuthState(FeishuAuthState::conversationOpen);
        ASSERT_TRUE(waitUntil([&] { return session.messages().size() == 3; }));

        h.m_page.setAuthState(FeishuAuthState::needsLogin);
        ASSERT_TRUE(waitUntil([&] { return session.sawLoginWall(); }));
        EXPECT_EQ(session.loginLost(), c.onboarded);
        EXPECT_TRUE(session.messages().isEmpty());
        EXPECT_TRUE(session.conversations().isEmpty());
        EXPECT_FALSE(session.currentTitle().has_value());
        ASSERT_EQ(h.m_recorded.posted().size(), c.posted);
        if (c.posted == 0)
            continue;
        const NotificationRequest& posted = h.m_recorded.posted()[0];
        EXPECT_EQ(posted.title, QStringLiteral("飞书登录过期"));
        EXPECT_EQ(posted.body, QStringLiteral("请重新登录飞书"));
        EXPECT_TRUE(posted.silent);
        EXPECT_TRUE(posted.userInfo.isEmpty()) << "a tap opens no chat";
    }
}

TEST(ShieldSessionScripted, DeletionErasesThenClearsTheSiteAndStartsAgainOnlyWhenTheSiteIsClear)
{
    ScriptedHarness h;
    h.m_account.setUserId(QStringLiteral("u1"));
    showChat(h);
    ShieldSession& session = h.make();
    session.start();
    h.m_page.setAuthState(FeishuAuthState::conversationOpen);
    ASSERT_TRUE(waitUntil([&] { return session.messages().size() == 3; }));
    h.m_page.calls.clear();

    ASSERT_TRUE(runTask(session.deleteAccount(), 10s));
    EXPECT_EQ(h.m_account.deletions, 1);
    EXPECT_EQ(h.m_page.calls, QStringList{QStringLiteral("clearWebsiteData")});
    EXPECT_TRUE(h.m_store.chats().isEmpty()) << "erased before the site is cleared";
    EXPECT_FALSE(session.isRunning());
    EXPECT_EQ(h.events(QStringLiteral("serviceChanged"), QStringLiteral("llm")).size(), 1u) << "a new engine";
    ScriptedHarness::settle(50);
    EXPECT_FALSE(session.isRunning()) << "nothing starts while the old site data may remain";

    ASSERT_TRUE(h.m_page.clearCompletion);
    h.m_page.clearCompletion();
    ASSERT_TRUE(waitUntil([&] { return session.isRunning(); }));
    EXPECT_EQ(h.m_page.calls, (QStringList{QStringLiteral("clearWebsiteData"), QStringLiteral("openPage"),
                                           QStringLiteral("reloadMessenger"), QStringLiteral("openPage"),
                                           QStringLiteral("loadMessenger")}));
    EXPECT_TRUE(session.messages().isEmpty());
    EXPECT_FALSE(session.currentTitle().has_value());
    EXPECT_EQ(h.events(QStringLiteral("sessionStarted")).size(), 2u);
}

TEST(ShieldSessionScripted, BeforeAnySignInAPageAwayFromTheMessengerIsSteeredBackAtMostTwice)
{
    ScriptedHarness h;
    h.m_page.address = QUrl(QStringLiteral("https://www.feishu.cn/drive/home/"));
    ShieldSession& session = h.make();
    session.start();
    h.m_page.calls.clear();
    for (int second = 0; second <= 600; second += 5) {
        session.pollWebClient();
        if (second == 25) {
            EXPECT_TRUE(h.m_page.calls.isEmpty()) << "30 s of grace before any sign-in";
        }
        h.m_clock.advanceSeconds(5);
    }
    EXPECT_EQ(h.m_page.calls, (QStringList{QStringLiteral("reloadMessenger"), QStringLiteral("reloadMessenger")}));
    const auto steered = h.events(QStringLiteral("returnToMessenger"));
    ASSERT_EQ(steered.size(), 2u);
    EXPECT_EQ(steered[0].fields.value(QStringLiteral("path")), QStringLiteral("drive"));
    EXPECT_EQ(steered[0].fields.value(QStringLiteral("connectedBefore")), QStringLiteral("false"));
}

} // namespace
} // namespace wexora
