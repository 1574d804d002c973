#include "SessionHarness.h"

#include "engine/MessageFingerprint.h"
#include "stores/StatsStore.h"

#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

namespace wexora {
namespace {

using namespace std::chrono_literals;
using Kind = ShieldedMessage::Outcome::Kind;

const QString kThorny = QStringLiteral("这是什么破方案？？明天下午3点前重新发我");
const QString kCalm = QStringLiteral("明天下午开会讨论方案");

FeishuRawWebMessage row(QString key, QString text, QString direction, double y, std::optional<QString> sender = {},
                        std::optional<QString> kind = {})
{
    FeishuRawWebMessage made;
    made.key = std::move(key);
    made.text = std::move(text);
    made.len = made.text.size();
    made.direction = std::move(direction);
    made.visible = true;
    made.y = y;
    made.sender = std::move(sender);
    made.kind = std::move(kind);
    return made;
}

FeishuConversationItem item(QString title, std::optional<QString> preview = {}, std::optional<qint64> unread = {})
{
    return FeishuConversationItem{
        .title = std::move(title), .index = 0, .selected = false, .preview = std::move(preview), .unread = unread};
}

void enableModel(ShieldStore& store)
{
    store.updateSettings([](ShieldSettings& settings) {
        settings.llmEnabled = true;
        settings.llmConsentAt = QDateTime::currentDateTimeUtc();
    });
}

// A model backend that never answers until told to.
class HeldBackend final : public LLMBackend {
public:
    QCoro::Task<LLMResult> complete(LLMRequestKind, QString, std::optional<FaithfulnessFailure>, int) override
    {
        ++calls;
        for (int waited = 0; !released && waited < 1500; ++waited)
            co_await QCoro::sleepFor(std::chrono::milliseconds(20));
        co_return QStringLiteral(
            R"({"thorny":true,"mid":"方案请在明天下午3点前重新发我。","light":"方案请在明天下午3点前重新发我。","points":["重新发方案"]})");
    }
    bool released = false;
    int calls = 0;
};

// A model backend that fails every call with one error.
class FailingBackend final : public LLMBackend {
public:
    explicit FailingBackend(RewriteServiceError error) : m_error(error) {}
    QCoro::Task<LLMResult> complete(LLMRequestKind, QString, std::optional<FaithfulnessFailure>, int) override
    {
        ++calls;
        co_return std::unexpected(m_error);
    }
    int calls = 0;

private:
    RewriteServiceError m_error;
};

TEST(ShieldSessionRules, ServiceKeyNamesTheRelayOnlyWhenEverythingHolds)
{
    struct Case {
        bool model;
        bool account;
        std::optional<QString> required;
        std::optional<QString> user;
        QString key;
    };
    const Case cases[] = {
        {true, true, std::nullopt, QStringLiteral("u1"), QStringLiteral("relay|u1")},
        {false, true, std::nullopt, QStringLiteral("u1"), QStringLiteral("local")},
        {true, false, std::nullopt, QStringLiteral("u1"), QStringLiteral("local")},
        {true, true, QStringLiteral("9.0"), QStringLiteral("u1"), QStringLiteral("local")},
        {true, true, std::nullopt, std::nullopt, QStringLiteral("local")},
    };
    for (const Case& c : cases) {
        SessionHarness harness;
        if (c.model)
            enableModel(harness.m_store);
        harness.m_account.setUserId(c.user);
        harness.m_account.setRequiredVersion(c.required);
        EXPECT_EQ(ShieldSession::serviceKey(harness.m_store, c.account ? &harness.m_account : nullptr), c.key);
    }
}

TEST(ShieldSessionRules, TheModelEngineNeedsTheRelayAndTheSecret)
{
    SessionHarness harness;
    enableModel(harness.m_store);
    harness.m_account.setUserId(QStringLiteral("u1"));
    ShieldSession& session = harness.make();
    EXPECT_EQ(session.activeServiceKey(), QStringLiteral("relay|u1"));
    EXPECT_FALSE(session.engine().service()->judgesAllMessages()) << "no relay: the local rules stand in";

    harness.m_account.relay = std::make_shared<HeldBackend>();
    harness.m_account.secret = QStringLiteral("c2VjcmV0");
    EXPECT_TRUE(session.makeEngine(false)->service()->judgesAllMessages());
    EXPECT_FALSE(session.makeEngine(true)->service()->judgesAllMessages()) << "simulated failure is local";
}

TEST(ShieldSessionRules, ObserversRebuildOnlyOnRealChanges)
{
    SessionHarness harness;
    harness.m_account.relay = std::make_shared<HeldBackend>();
    harness.m_account.secret = QStringLiteral("c2VjcmV0");
    harness.m_account.setUserId(QStringLiteral("u1"));
    ShieldSession& session = harness.make();
    SessionHarness::settle();

    // The same settings again, then a new level: no engine change.
    harness.m_store.setSettings(harness.m_store.settings());
    harness.m_store.updateSettings([](ShieldSettings& s) { s.level = SoftenLevel::light; });
    SessionHarness::settle();
    EXPECT_TRUE(harness.events(QStringLiteral("serviceChanged"), QStringLiteral("llm")).empty());

    // The model switched on with a signed-in account: the engine moves to the relay.
    enableModel(harness.m_store);
    SessionHarness::settle();
    auto changed = harness.events(QStringLiteral("serviceChanged"), QStringLiteral("llm"));
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].fields.value(QStringLiteral("usesModel")), QStringLiteral("true"));
    EXPECT_TRUE(session.engine().service()->judgesAllMessages());

    // Signing out turns it local again.
    harness.m_account.setUserId(std::nullopt);
    SessionHarness::settle();
    changed = harness.events(QStringLiteral("serviceChanged"), QStringLiteral("llm"));
    ASSERT_EQ(changed.size(), 2u);
    EXPECT_EQ(changed[1].fields.value(QStringLiteral("usesModel")), QStringLiteral("false"));
    EXPECT_EQ(session.activeServiceKey(), QStringLiteral("local"));
}

TEST(ShieldSessionRules, ARequiredUpdateHoldsTheWebPathUntilItIsLifted)
{
    SessionHarness harness;
    harness.m_account.setRequiredVersion(QStringLiteral("9.0.0"));
    ShieldSession& session = harness.make();
    session.start();
    EXPECT_TRUE(session.startRequested());
    EXPECT_FALSE(session.isRunning());
    EXPECT_EQ(harness.m_transport->webView(), nullptr) << "nothing is loaded while an update is required";

    harness.m_account.setRequiredVersion(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return session.isRunning(); }));
    EXPECT_EQ(harness.events(QStringLiteral("sessionStarted")).size(), 1u);
    session.start();
    EXPECT_EQ(harness.events(QStringLiteral("sessionStarted")).size(), 1u) << "a second start makes no new timers";

    harness.m_account.setRequiredVersion(QStringLiteral("9.1.0"));
    ASSERT_TRUE(waitUntil([&] { return !session.isRunning(); }));
}

TEST(ShieldSessionRules, TheOpenChatIsShieldedOnlyWhenProtectedReadableAndNotPaused)
{
    SessionHarness harness;
    harness.protect(QStringLiteral("项目群"));
    harness.protect(QStringLiteral("外部群"), ChatSource::wecom);
    ShieldSession& session = harness.make();
    EXPECT_FALSE(session.shieldsOpenChat()) << "no chat open";

    session.applyConversationTitle(QStringLiteral("  外部群\n"));
    EXPECT_EQ(session.currentTitle(), QStringLiteral("外部群"));
    EXPECT_FALSE(session.shieldsOpenChat()) << "protected for WeCom only";

    session.applyConversationTitle(QStringLiteral("项目群"));
    EXPECT_TRUE(session.shieldsOpenChat());
    session.pause(1.0);
    EXPECT_EQ(*harness.m_store.settings().pausedUntil, harness.m_clock.now().addSecs(3600));
    EXPECT_FALSE(session.shieldsOpenChat());
    harness.m_clock.advanceSeconds(3600);
    EXPECT_TRUE(session.shieldsOpenChat()) << "a pause that has ended no longer counts";
    session.foldTick();
    EXPECT_FALSE(harness.m_store.settings().pausedUntil.has_value()) << "the fold tick clears an ended pause";

    session.setForceOriginalWeb(true);
    EXPECT_FALSE(session.shieldsOpenChat());
    session.applyConversationTitle(QStringLiteral("闲聊"));
    EXPECT_TRUE(session.forceOriginalWeb()) << "an unprotected chat keeps the original view";
    session.applyConversationTitle(QStringLiteral("项目群"));
    EXPECT_FALSE(session.forceOriginalWeb());
}

TEST(ShieldSessionRules, EffectiveLevelIsTheChatsOwnElseTheSettings)
{
    SessionHarness harness;
    harness.protect(QStringLiteral("项目群"));
    harness.protect(QStringLiteral("客户群"));
    auto chat = *harness.m_store.protectedChat(QStringLiteral("客户群"), ChatSource::feishu);
    chat.level = SoftenLevel::points;
    harness.m_store.updateChat(chat);
    ShieldSession& session = harness.make();
    EXPECT_EQ(session.effectiveLevel(QStringLiteral("客户群"), ChatSource::feishu), SoftenLevel::points);
    EXPECT_EQ(session.effectiveLevel(QStringLiteral("项目群"), ChatSource::feishu), harness.m_store.settings().level);
    EXPECT_EQ(session.effectiveLevel(QStringLiteral("无关"), ChatSource::feishu), harness.m_store.settings().level);
    EXPECT_EQ(session.effectiveLevel(std::nullopt, ChatSource::feishu), harness.m_store.settings().level);
}

TEST(ShieldSessionRebuild, RowsBecomeShownMessagesJudgedByTheLocalRules)
{
    SessionHarness harness;
    harness.protect(QStringLiteral("项目群"));
    ShieldSession& session = harness.make();
    session.applyConversationTitle(QStringLiteral("项目群"));
    const QList<FeishuRawWebMessage> rows{
        row(QStringLiteral("k3"), kThorny, QStringLiteral("self"), 30),
        row(QStringLiteral("k1"), kCalm, QStringLiteral("other"), 10, QStringLiteral("张三")),
        row(QStringLiteral("k2"), kThorny, QStringLiteral("other"), 20, QStringLiteral("李四")),
        row(QStringLiteral("k2"), QStringLiteral("重复的编号"), QStringLiteral("other"), 21),
        row({}, QStringLiteral("abc"), QStringLiteral("other"), 40),
        row({}, QStringLiteral("abc"), QStringLiteral("other"), 40),
        row(QStringLiteral("k5"), {}, QStringLiteral("other"), 50, std::nullopt, QStringLiteral("image")),
        row(QStringLiteral("k6"), {}, QStringLiteral("other"), 60),
    };
    session.applyExtraction(QStringLiteral("项目群"), rows);
    const auto& shown = session.messages();
    ASSERT_EQ(shown.size(), 6);
    EXPECT_EQ(shown[0].id, QStringLiteral("k1"));
    EXPECT_EQ(shown[0].outcome.kind(), Kind::clean);
    EXPECT_EQ(shown[1].id, QStringLiteral("k2"));
    EXPECT_EQ(shown[1].outcome.kind(), Kind::pending) << "thorny: one analysis task";
    EXPECT_EQ(shown[2].id, QStringLiteral("k3"));
    EXPECT_EQ(shown[2].direction, MessageDirection::outgoing);
    EXPECT_EQ(shown[2].outcome.kind(), Kind::clean) << "own messages are never judged";
    EXPECT_TRUE(shown[2].analysis.thorns.isEmpty());
    const QString base = QStringLiteral("fp:") + messageFingerprint(QStringLiteral("other||abc"));
    EXPECT_EQ(shown[3].id, base);
    EXPECT_EQ(shown[4].id, base + QStringLiteral("#1"));
    EXPECT_EQ(shown[5].outcome, ShieldedMessage::Outcome::nonText(QStringLiteral("image")));
    EXPECT_EQ(session.pendingCount(), 1);

    ASSERT_TRUE(waitUntil([&] { return session.pendingCount() == 0; }));
    const ShieldedMessage& folded = session.messages()[1];
    ASSERT_EQ(folded.outcome.kind(), Kind::softened) << folded.outcome.describe().toStdString();
    EXPECT_FALSE(folded.analysis.thorns.isEmpty());
    EXPECT_EQ(harness.m_store.stats().days().size(), 1) << "the thorns are counted once";

    // Diagnostics: counts without text, logged on change only.
    auto stats = harness.events(QStringLiteral("domStats"));
    ASSERT_FALSE(stats.empty());
    EXPECT_EQ(stats.back().fields.value(QStringLiteral("rows")), QStringLiteral("7"));
    EXPECT_EQ(stats.back().fields.value(QStringLiteral("outgoing")), QStringLiteral("1"));
    EXPECT_EQ(stats.back().fields.value(QStringLiteral("outcomes")), QStringLiteral("clean:4,nonText:1,softened:1"));
    EXPECT_EQ(stats.back().fields.value(QStringLiteral("chatKind")), QStringLiteral("group"));
    const auto count = stats.size();
    session.rebuildMessages();
    EXPECT_EQ(harness.events(QStringLiteral("domStats")).size(), count);
    for (const LogEvent& event : stats) {
        for (const QString& value : event.fields)
            EXPECT_FALSE(value.contains(QStringLiteral("方案")));
    }
}

TEST(ShieldSessionRebuild, AResultForAChatLeftMeanwhileIsDroppedButEndsTheCycle)
{
    SessionHarness harness;
    harness.protect(QStringLiteral("项目群"));
    ShieldSession& session = harness.make();
    session.applyConversationTitle(QStringLiteral("项目群"));
    session.applyExtraction(QStringLiteral("别的群"),
                            QList{row(QStringLiteral("k1"), kCalm, QStringLiteral("other"), 1)});
    EXPECT_TRUE(session.messages().isEmpty());
    EXPECT_FALSE(session.isTicking());
    session.applyExtraction(QStringLiteral("项目群"), std::unexpected(FeishuJSBridgeError::timeout));
    EXPECT_TRUE(session.messages().isEmpty());
}

TEST(ShieldSessionList, FailuresAreLoggedOncePerTextAndCountTowardsUnreadable)
{
    SessionHarness harness;
    ShieldSession& session = harness.make();
    session.applyConversationList(std::unexpected(FeishuJSBridgeError::timeout));
    session.applyConversationList(std::unexpected(FeishuJSBridgeError::timeout));
    auto failed = harness.events(QStringLiteral("listFailed"));
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].fields.value(QStringLiteral("error")), QStringLiteral("JS 调用超时"));
    session.applyConversationList(std::unexpected(FeishuJSBridgeError::transportMissing));
    EXPECT_EQ(harness.events(QStringLiteral("listFailed")).size(), 2u);

    harness.m_clock.advanceSeconds(20);
    session.applyConversationList(QList<FeishuConversationItem>{});
    EXPECT_FALSE(session.feishuUnreadable()) << "exactly 20 s is not enough";
    harness.m_clock.advanceSeconds(1);
    session.applyConversationList(QList<FeishuConversationItem>{});
    EXPECT_TRUE(session.feishuUnreadable());
    session.applyConversationList(QList{item(QStringLiteral("项目群"))});
    EXPECT_FALSE(session.feishuUnreadable());
    EXPECT_EQ(session.conversations().size(), 1);
}

TEST(ShieldSessionNotifications, OnlyProtectedFeishuChatsAreAnnouncedAndThornyOnesSoftened)
{
    SessionHarness harness;
    harness.protect(QStringLiteral("项目群"));
    harness.protect(QStringLiteral("同名群"), ChatSource::wecom);
    harness.m_store.updateSettings([](ShieldSettings& s) { s.level = SoftenLevel::points; });
    ShieldSession& session = harness.make();

    // Warm-up: what is listed first is the baseline.
    session.applyConversationList(QList{item(QStringLiteral("项目群"), QStringLiteral("张三：好"), 0),
                                        item(QStringLiteral("同名群"), QStringLiteral("好"), 0)});
    harness.m_clock.advanceSeconds(15);
    session.applyConversationList(QList{item(QStringLiteral("项目群"), QStringLiteral("李四：") + kThorny, 1),
                                        item(QStringLiteral("同名群"), kThorny, 3)});
    ASSERT_TRUE(waitUntil([&] { return harness.m_recorded.posted().size() == 1; }));
    SessionHarness::settle(50);
    ASSERT_EQ(harness.m_recorded.posted().size(), 1) << "the WeCom chat of the same title is never announced";
    const NotificationRequest& posted = harness.m_recorded.posted()[0];
    EXPECT_EQ(posted.title, QStringLiteral("项目群"));
    EXPECT_TRUE(posted.silent);
    EXPECT_EQ(posted.userInfo.value(NotificationService::kChatKey).toString(), QStringLiteral("项目群"));
    EXPECT_TRUE(posted.body.startsWith(QStringLiteral("小盾挡下 "))) << posted.body.toStdString();
    EXPECT_TRUE(posted.body.contains(QStringLiteral("\n李四："))) << posted.body.toStdString();
    EXPECT_FALSE(posted.body.contains(QStringLiteral("破方案"))) << "the hostile words are not shown";
    EXPECT_EQ(harness.events(QStringLiteral("newMessage")).size(), 1u);

    // A calm message is shown as it is, without a subtitle.
    session.applyConversationList(QList{item(QStringLiteral("项目群"), QStringLiteral("张三：") + kCalm, 2)});
    ASSERT_TRUE(waitUntil([&] { return harness.m_recorded.posted().size() == 2; }));
    EXPECT_EQ(harness.m_recorded.posted()[1].body, QStringLiteral("张三：") + kCalm);

    // Off, or paused: nothing at all.
    session.pause(1);
    session.applyConversationList(QList{item(QStringLiteral("项目群"), QStringLiteral("王五：") + kThorny, 3)});
    SessionHarness::settle(50);
    EXPECT_EQ(harness.m_recorded.posted().size(), 2);
    EXPECT_EQ(harness.events(QStringLiteral("newMessage")).size(), 2u);
}

TEST(ShieldSessionAccount, DeletionErasesFirstAndRestartsTheWebPathOnlyAfterTheWebsiteDataAreGone)
{
    SessionHarness harness;
    harness.m_account.setUserId(QStringLiteral("u1"));
    harness.protect(QStringLiteral("项目群"));
    ShieldSession& session = harness.make();
    auto deleting = session.deleteAccount();
    // The deletion has reached the clearing of the website data: nothing runs yet.
    ASSERT_TRUE(waitUntil([&] { return harness.m_account.deletions == 1; }));
    EXPECT_TRUE(harness.m_store.chats().isEmpty()) << "local data erased";
    EXPECT_FALSE(session.isRunning());
    runTask(std::move(deleting), 20s);
    ASSERT_TRUE(waitUntil([&] { return session.isRunning(); }, 20s)) << "restarted once the data are gone";
    EXPECT_EQ(harness.events(QStringLiteral("sessionStarted")).size(), 1u);
    EXPECT_FALSE(harness.events(QStringLiteral("websiteDataCleared"), QStringLiteral("feishuWeb")).empty());
}

TEST(ShieldSessionAccount, AFailedDeletionOnlyShowsTheAccountsMessage)
{
    SessionHarness harness;
    harness.m_account.setUserId(QStringLiteral("u1"));
    harness.m_account.deletionAnswer = AccountDeletion::failed;
    harness.protect(QStringLiteral("项目群"));
    ShieldSession& session = harness.make();
    runTask(session.deleteAccount(), 10s);
    EXPECT_EQ(session.banner(), ShieldSession::kDeletionFailedText);
    harness.m_account.setErrorMessage(QStringLiteral("服务器不在"));
    runTask(session.deleteAccount(), 10s);
    EXPECT_EQ(session.banner(), QStringLiteral("服务器不在"));
    EXPECT_EQ(harness.m_store.chats().size(), 1) << "nothing erased";
    EXPECT_FALSE(session.isRunning());
}

TEST(ShieldSessionAccount, DeletionWhileSignedOutErasesLocallyAndSaysTheServerAccountRemains)
{
    SessionHarness harness;
    harness.m_account.deletionAnswer = AccountDeletion::notSignedIn;
    harness.protect(QStringLiteral("项目群"));
    harness.m_store.updateSettings([](ShieldSettings& settings) { settings.maskNames = false; });
    ShieldSession& session = harness.make();
    runTask(session.deleteAccount(), 20s);
    EXPECT_EQ(harness.m_account.deletions, 1);
    EXPECT_TRUE(harness.m_store.chats().isEmpty()) << "local data erased as without an account";
    EXPECT_TRUE(harness.m_store.settings().maskNames) << "settings back to their defaults";
    EXPECT_EQ(session.banner(), QStringLiteral("已清除本机数据；当前未登录，服务端账号没有删除"));
    ASSERT_TRUE(waitUntil([&] { return session.isRunning(); }, 20s)) << "restarted once the data are gone";
    EXPECT_EQ(session.banner(), QStringLiteral("已清除本机数据；当前未登录，服务端账号没有删除"))
        << "the restart keeps the word";
}

TEST(ShieldSessionAccount, ASuccessfulDeletionSetsNoBanner)
{
    SessionHarness harness;
    harness.m_account.setUserId(QStringLiteral("u1"));
    ShieldSession& session = harness.make();
    runTask(session.deleteAccount(), 20s);
    EXPECT_FALSE(session.banner().has_value());
}

TEST(ShieldSessionAccount, AnalysesInFlightAtDeletionWriteNothingAfterTheErase)
{
    SessionHarness harness;
    auto held = std::make_shared<HeldBackend>();
    harness.m_account.relay = held;
    harness.m_account.secret = QStringLiteral("c2VjcmV0c2VjcmV0c2VjcmV0c2VjcmV0c2VjcmV0MTI=");
    harness.m_account.setUserId(QStringLiteral("u1"));
    enableModel(harness.m_store);
    harness.protect(QStringLiteral("项目群"));
    ShieldSession& session = harness.make();
    ASSERT_TRUE(session.engine().service()->judgesAllMessages());
    session.applyConversationTitle(QStringLiteral("项目群"));
    session.applyExtraction(QStringLiteral("项目群"),
                            QList{row(QStringLiteral("k1"), kThorny, QStringLiteral("other"), 1)});
    ASSERT_TRUE(waitUntil([&] { return held->calls == 1; }));
    EXPECT_EQ(session.analysesInFlight(), 1);

    runTask(session.deleteAccount(), 20s);
    EXPECT_FALSE(session.engine().service()->judgesAllMessages()) << "the engine was rebuilt before the erase";
    held->released = true;
    SessionHarness::settle(300);
    EXPECT_EQ(harness.m_store.judgmentCount(), 0) << "no judgment written after the erase";
    EXPECT_EQ(held->calls, 1) << "the erased account's relay is not asked again";
}

TEST(ShieldSessionProbe, AFailingServiceIsProbedAtMostEvery30sOr300sAfterUnauthorized)
{
    for (const auto& [error, interval] :
         {std::pair{RewriteServiceError::unavailable, 30.0}, std::pair{RewriteServiceError::unauthorized, 300.0}}) {
        SessionHarness harness;
        auto backend = std::make_shared<FailingBackend>(error);
        harness.m_account.relay = backend;
        harness.m_account.secret = QStringLiteral("c2VjcmV0c2VjcmV0c2VjcmV0c2VjcmV0c2VjcmV0MTI=");
        harness.m_account.setUserId(QStringLiteral("u1"));
        enableModel(harness.m_store);
        harness.protect(QStringLiteral("项目群"));
        ShieldSession& session = harness.make();
        session.applyConversationTitle(QStringLiteral("项目群"));
        const QList rows{row(QStringLiteral("k1"), kThorny, QStringLiteral("other"), 1)};
        session.applyExtraction(QStringLiteral("项目群"), rows);
        ASSERT_TRUE(waitUntil([&] { return session.serviceDown() && session.pendingCount() == 0; }));
        EXPECT_EQ(session.messages()[0].outcome.kind(), Kind::serviceUnavailable);
        EXPECT_EQ(session.engine().lastServiceError(), error);

        auto probes = [&] { return harness.events(QStringLiteral("serviceProbe"), QStringLiteral("llm")).size(); };
        int completions = 0;
        // Unchanged rows with the service failing: a probe of the newest incoming text.
        session.applyExtraction(QStringLiteral("项目群"), rows);
        ASSERT_TRUE(waitUntil([&] { return probes() == 1; }));
        EXPECT_EQ(harness.events(QStringLiteral("serviceProbe"), QStringLiteral("llm"))[0].fields.value(
                      QStringLiteral("recovered")),
                  QStringLiteral("false"));
        harness.m_clock.advanceSeconds(interval - 1);
        session.probeService(kThorny, {}, SoftenLevel::mid, [&] { ++completions; });
        SessionHarness::settle(50);
        EXPECT_EQ(probes(), 1u) << "too soon after the last probe";
        harness.m_clock.advanceSeconds(1);
        session.probeService(kThorny, {}, SoftenLevel::mid, [&] { ++completions; });
        ASSERT_TRUE(waitUntil([&] { return completions == 1; }));
        EXPECT_EQ(probes(), 2u);
    }
}

TEST(ShieldSessionProbe, TheLocalServiceIsNeverProbed)
{
    SessionHarness harness;
    ShieldSession& session = harness.make();
    int completions = 0;
    session.probeService(kThorny, {}, SoftenLevel::mid, [&] { ++completions; });
    SessionHarness::settle(50);
    EXPECT_EQ(completions, 0);
    EXPECT_TRUE(harness.events(QStringLiteral("serviceProbe"), QStringLiteral("llm")).empty());
}

TEST(ShieldSessionFold, TheFoldTickFoldsPeekedMessagesBackAfterTheirTime)
{
    SessionHarness harness;
    harness.m_store.updateSettings([](ShieldSettings& s) { s.autoFoldMinutes = 1; });
    ShieldSession& session = harness.make();
    session.peek(QStringLiteral("a"));
    harness.m_clock.advanceSeconds(30);
    session.peek(QStringLiteral("b"));
    harness.m_clock.advanceSeconds(30);
    session.foldTick();
    EXPECT_EQ(session.peeked().keys(), QStringList{QStringLiteral("b")});
    harness.m_store.updateSettings([](ShieldSettings& s) { s.autoFoldMinutes = 0; });
    session.foldTick();
    EXPECT_TRUE(session.peeked().isEmpty()) << "0 minutes folds everything at the next tick";
}

TEST(ShieldSessionLoginItem, TheChoiceStaysAsSetAFailureSaysWhyAndANotAllowedBuildOnlyRecordsIt)
{
    {
        SessionHarness harness;
        ShieldSession& session = harness.make();
        harness.m_store.updateSettings([](ShieldSettings& s) { s.launchAtLogin = true; });
        session.setLaunchAtLogin(true);
        EXPECT_EQ(harness.m_loginItem->calls, QStringList{QStringLiteral("register")});
        EXPECT_FALSE(session.banner().has_value());

        harness.m_loginItem->failure = QStringLiteral("磁盘已满");
        harness.m_store.updateSettings([](ShieldSettings& s) { s.launchAtLogin = false; });
        session.setLaunchAtLogin(false);
        EXPECT_EQ(harness.m_loginItem->calls.last(), QStringLiteral("unregister"));
        EXPECT_FALSE(harness.m_store.settings().launchAtLogin) << "the user's choice is kept";
        EXPECT_EQ(session.banner(), QStringLiteral("开机启动设置失败：磁盘已满"));
    }
    {
        SessionHarness harness({.loginItemAllowed = false});
        ShieldSession& session = harness.make();
        harness.m_store.updateSettings([](ShieldSettings& s) { s.launchAtLogin = true; });
        session.setLaunchAtLogin(true);
        EXPECT_TRUE(harness.m_loginItem->calls.isEmpty());
        EXPECT_TRUE(harness.m_store.settings().launchAtLogin) << "only recorded, as the row's note says";
        EXPECT_FALSE(session.banner().has_value());
        auto skipped = harness.events(QStringLiteral("loginItemSkipped"), QStringLiteral("app"));
        ASSERT_EQ(skipped.size(), 1u);
        EXPECT_EQ(skipped[0].fields.value(QStringLiteral("on")), QStringLiteral("true"));
        EXPECT_EQ(skipped[0].fields.value(QStringLiteral("debug")), QStringLiteral("false"));
    }
}

} // namespace
} // namespace wexora
