#include "FeishuFixtureSite.h"
#include "support/QuietFolder.h"

#include "chatapps/FeishuWebTransport.h"
#include "platform/AppPaths.h"
#include "platform/BrowserApplicationName.h"
#include "platform/Clock.h"
#include "platform/SystemLog.h"
#include "platform/gui/OffscreenWebView.h"
#include "platform/gui/WebDataStore.h"
#include "platform/gui/WebPage.h"
#include "stores/EventLogger.h"
#include "support/LoggedEvents.h"
#include "support/RunTask.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>

#include <signal.h>

using namespace wexora;
using namespace std::chrono_literals;

namespace {

constexpr auto kWait = 60s;

class WebTransport : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        FeishuFixtureSite::serveFixture(FeishuFixtureSite::kNextMessenger, QStringLiteral("next-messenger.html"));
        FeishuFixtureSite::serveFixture(QStringLiteral("http://evil.example.com/next/messenger/"),
                                        QStringLiteral("next-messenger.html"));
        FeishuFixtureSite::serveFixture(QStringLiteral("http://www.feishu.cn/hostile/"),
                                        QStringLiteral("hostile.html"));
        FeishuFixtureSite::serveHtml(kSignIn, "<!DOCTYPE html><html><body><form>登录</form></body></html>");
    }

    void SetUp() override
    {
        store = std::make_unique<WebDataStore>(dir.filePath(QStringLiteral("web")));
        transport = makeTransport(kMessengerAddress);
    }

    void TearDown() override
    {
        transport.reset();
        store.reset();
        waitForQuietFolder(dir.path());
    }

    std::unique_ptr<FeishuWebTransport> makeTransport(const QString& messenger,
                                                      std::chrono::milliseconds loadTimeout = 60s)
    {
        auto made = std::make_unique<FeishuWebTransport>(
            *store, logger, QUrl(messenger),
            FeishuWebTransportTiming{
                .hintsInterval = 200ms, .scriptTimeout = 20s, .retryDelay = 300ms, .loadTimeout = loadTimeout});
        made->onAuthStateChanged = [this](FeishuAuthState state) { changes.push_back(state); };
        return made;
    }

    // The events of this run's log, in order.
    std::vector<LogEvent> events(const QString& name)
    {
        std::vector<LogEvent> found;
        for (const LogEvent& event : loggedEvents(logger)) {
            if (event.category == QStringLiteral("feishuWeb") && (name.isEmpty() || event.name == name))
                found.push_back(event);
        }
        return found;
    }

    bool reaches(FeishuAuthState state)
    {
        return waitUntil([&] { return transport->authState() == state; }, kWait);
    }

    QVariant runInPage(const QString& script)
    {
        auto answer = std::make_shared<std::optional<QVariant>>();
        transport->webView()->runJavaScript(script, QWebEngineScript::MainWorld,
                                            [answer](const QVariant& value) { *answer = value; });
        EXPECT_TRUE(waitUntil([&] { return answer->has_value(); }, kWait));
        return answer->value_or(QVariant());
    }

    template <typename T>
    std::optional<FeishuScriptResult<T>>
    await(const std::function<void(std::function<void(FeishuScriptResult<T>)>)>& call)
    {
        auto result = std::make_shared<std::optional<FeishuScriptResult<T>>>();
        call([result](FeishuScriptResult<T> r) { *result = std::move(r); });
        EXPECT_TRUE(waitUntil([&] { return result->has_value(); }, kWait));
        return *result;
    }

    static inline const QString kMessengerAddress = FeishuFixtureSite::kNextMessenger;
    static inline const QString kSignIn = QStringLiteral("http://accounts.feishu.cn/accounts/page/login");

    TempDir dir;
    FixedAppPaths paths{dir.filePath(QStringLiteral("app"))};
    CapturingSystemLog systemLog;
    EventLogger logger{paths, systemLog, SystemClock::shared()};
    std::unique_ptr<WebDataStore> store;
    std::unique_ptr<FeishuWebTransport> transport;
    std::vector<FeishuAuthState> changes;
};

TEST_F(WebTransport, MakesNothingUntilAskedThenOnePageInAnOffscreenWindow)
{
    EXPECT_EQ(transport->webView(), nullptr);
    EXPECT_EQ(transport->authState(), FeishuAuthState::unknown);
    WebPage* first = transport->ensureWebView();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(transport->ensureWebView(), first);
    const auto created = events(QStringLiteral("webViewCreated"));
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].fields, (LogFields{{"persistent", "true"}}));
    EXPECT_EQ(created[0].platform, QStringLiteral("feishu"));
    ASSERT_TRUE(transport->offscreenWindow());
    EXPECT_EQ(transport->offscreenWindow()->geometry(), QRect(-20000, -20000, 1280, 2400));
    EXPECT_EQ(transport->offscreenWindow()->windowTitle(), QStringLiteral("FeishuWebTransport (offscreen)"));
    EXPECT_TRUE(first->profile()->httpUserAgent().endsWith(QLatin1Char(' ') + browserApplicationName()));
    EXPECT_EQ(first->profile()->persistentStoragePath(), store->profileFolder() + QStringLiteral("/storage"));
}

TEST_F(WebTransport, OpensTheMessengerAndTellsTheConversationIsOpen)
{
    transport->loadMessenger(QUrl(kMessengerAddress));
    ASSERT_TRUE(reaches(FeishuAuthState::conversationOpen));
    EXPECT_EQ(changes, std::vector<FeishuAuthState>{FeishuAuthState::conversationOpen});
    const auto loads = events(QStringLiteral("loadMessenger"));
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].fields, (LogFields{{"host", "www.feishu.cn"}}));
    const auto states = events(QStringLiteral("authState"));
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(
        states[0].fields,
        (LogFields{{"from", "unknown"}, {"to", "conversationOpen"}, {"host", "www.feishu.cn"}, {"path", "next"}}));

    // a page of the service is never replaced
    transport->loadMessenger(QUrl(FeishuFixtureSite::kMessenger));
    EXPECT_EQ(events(QStringLiteral("loadMessenger")).size(), 1u);
    EXPECT_EQ(transport->webView()->url(), QUrl(kMessengerAddress));
}

TEST_F(WebTransport, ASignInPageNeedsLoginAndStaysPut)
{
    transport->loadMessenger(QUrl(kSignIn));
    ASSERT_TRUE(reaches(FeishuAuthState::needsLogin));
    const auto before = FeishuFixtureSite::server().requestsTo("GET", kMessengerAddress.toUtf8()).size();
    transport->loadMessenger(QUrl(kMessengerAddress));
    EXPECT_EQ(events(QStringLiteral("loadMessenger")).size(), 1u);
    EXPECT_EQ(FeishuFixtureSite::server().requestsTo("GET", kMessengerAddress.toUtf8()).size(), before);
    EXPECT_EQ(transport->webView()->url(), QUrl(kSignIn));
}

TEST_F(WebTransport, PagesOfOtherHostsOrFakeTransportsAreNeverReady)
{
    for (const QString& url :
         {QStringLiteral("http://evil.example.com/next/messenger/"), QStringLiteral("http://www.feishu.cn/hostile/")}) {
        SCOPED_TRACE(url.toStdString());
        transport->ensureWebView();
        transport->webView()->load(QUrl(url));
        ASSERT_TRUE(waitUntil(
            [&] { return transport->webView()->url() == QUrl(url) && !transport->webView()->isLoading(); }, kWait));
        // several page-hints readings come and go (one every 200 ms); none may report a signed-in page
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(waitUntil([&] { return transport->authState() != FeishuAuthState::unknown; }, 1500ms));
        EXPECT_GE(std::chrono::steady_clock::now() - start, 1500ms);
    }
    EXPECT_TRUE(changes.empty());
    // our calls reach our script, not the page's stand-in
    const auto rows = await<QList<FeishuRawWebMessage>>([&](auto done) { transport->extractMessages(done); });
    ASSERT_TRUE(rows && rows->has_value());
    ASSERT_EQ((*rows)->size(), 1);
    EXPECT_EQ((*rows)->at(0).text, QStringLiteral("真消息"));
}

TEST_F(WebTransport, ExtractLogsOnlyWhenTheRowCountChanges)
{
    const auto missing = await<QList<FeishuRawWebMessage>>([&](auto done) { transport->extractMessages(done); });
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->error(), FeishuJSBridgeError::transportMissing);

    transport->loadMessenger(QUrl(kMessengerAddress));
    ASSERT_TRUE(reaches(FeishuAuthState::conversationOpen));
    for (int round = 0; round < 2; ++round) {
        const auto rows = await<QList<FeishuRawWebMessage>>([&](auto done) { transport->extractMessages(done); });
        ASSERT_TRUE(rows && rows->has_value());
        EXPECT_EQ((*rows)->size(), 25);
    }
    EXPECT_EQ(transport->lastExtractCount(), 25);
    const auto extracts = events(QStringLiteral("extract"));
    ASSERT_EQ(extracts.size(), 1u);
    EXPECT_EQ(extracts[0].level, LogLevel::debug);
    EXPECT_EQ(extracts[0].fields.value("count"), QStringLiteral("25"));
    EXPECT_TRUE(extracts[0].durationMs.has_value());
    EXPECT_GT(extracts[0].fields.value("totalLen").toInt(), 0);
    EXPECT_LT(extracts[0].fields.value("visible").toInt(), 25);

    const auto title = await<std::optional<QString>>([&](auto done) { transport->currentConversationTitle(done); });
    ASSERT_TRUE(title && title->has_value());
    EXPECT_EQ(**title, QStringLiteral("产品讨论组"));
    const auto top = await<bool>([&](auto done) { transport->scrollFeedTop(done); });
    ASSERT_TRUE(top && top->has_value());
    EXPECT_TRUE(**top);
}

TEST_F(WebTransport, NavigationPolicy)
{
    using Nav = QWebEnginePage::NavigationType;
    // before the messenger is ready, every web navigation proceeds
    EXPECT_TRUE(transport->decideNavigation(QUrl("https://example.com/x"), Nav::NavigationTypeLinkClicked, true));

    transport->loadMessenger(QUrl(kMessengerAddress));
    ASSERT_TRUE(reaches(FeishuAuthState::conversationOpen));
    const struct {
        const char* url;
        Nav type;
        bool mainFrame;
        bool allowed;
        const char* handedOffScheme;
    } cases[] = {
        {"https://example.com/x", Nav::NavigationTypeLinkClicked, true, false, "https"},
        {"https://example.com/x", Nav::NavigationTypeTyped, true, true, nullptr},
        {"https://example.com/x", Nav::NavigationTypeRedirect, true, true, nullptr},
        {"https://example.com/x", Nav::NavigationTypeLinkClicked, false, true, nullptr},
        {"https://www.feishu.cn/messenger/chat/2", Nav::NavigationTypeLinkClicked, true, true, nullptr},
        {"about:blank", Nav::NavigationTypeLinkClicked, true, true, nullptr},
        {"data:text/plain,x", Nav::NavigationTypeLinkClicked, true, true, nullptr},
        {"tel:10086", Nav::NavigationTypeLinkClicked, true, false, "tel"},
        {"lark://applink/x", Nav::NavigationTypeOther, true, false, "lark"},
        {"mailto:a@example.com", Nav::NavigationTypeLinkClicked, false, false, "mailto"},
        {"ftp://example.com/file", Nav::NavigationTypeLinkClicked, true, false, nullptr},
        {"file:///etc/passwd", Nav::NavigationTypeTyped, true, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const auto before = events(QStringLiteral("openExternally")).size();
        EXPECT_EQ(transport->decideNavigation(QUrl(QString::fromUtf8(c.url)), c.type, c.mainFrame), c.allowed);
        const auto after = events(QStringLiteral("openExternally"));
        if (c.handedOffScheme) {
            ASSERT_EQ(after.size(), before + 1);
            EXPECT_EQ(after.back().fields, (LogFields{{"scheme", c.handedOffScheme}, {"blocked", "true"}}));
        } else {
            EXPECT_EQ(after.size(), before);
        }
    }
}

TEST_F(WebTransport, AScriptFollowingALinkAwayIsStoppedAndLogged)
{
    transport->loadMessenger(QUrl(kMessengerAddress));
    ASSERT_TRUE(reaches(FeishuAuthState::conversationOpen));
    const QUrl elsewhere(QStringLiteral("http://www.example.org/elsewhere"));
    runInPage(
        QStringLiteral("var a = document.createElement('a'); a.href = '%1'; document.body.appendChild(a); a.click(); 0")
            .arg(elsewhere.toString()));
    ASSERT_TRUE(waitUntil([&] { return !events(QStringLiteral("openExternally")).empty(); }, kWait));
    EXPECT_EQ(events(QStringLiteral("openExternally")).front().fields.value("scheme"), QStringLiteral("http"));
    EXPECT_EQ(FeishuFixtureSite::server().requestsTo("GET", elsewhere.toString().toUtf8()).size(), 0);
    EXPECT_EQ(transport->webView()->url(), QUrl(kMessengerAddress));

    // a new window for an app link is refused and logged, never opened
    transport->webView()->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    runInPage(QStringLiteral("window.open('tel:10086'); 0"));
    ASSERT_TRUE(waitUntil([&] { return events(QStringLiteral("openExternally")).size() == 2; }, kWait));
    EXPECT_EQ(events(QStringLiteral("openExternally")).back().fields.value("scheme"), QStringLiteral("tel"));
    // a navigation we cancelled is no failure to recover from
    EXPECT_FALSE(transport->isRetryScheduled());
    for (const auto& failed : events(QStringLiteral("navigationFailed")))
        ADD_FAILURE() << failed.fields.value("error").toStdString();
}

TEST_F(WebTransport, AFailedFirstLoadIsRetriedOnTheMessenger)
{
    const QString down = QStringLiteral("http://www.feishu.cn/down/");
    FeishuFixtureSite::server().respond("GET", down.toUtf8(), ScriptedResponse::reset());
    transport = makeTransport(down);
    transport->loadMessenger(QUrl(down));
    ASSERT_TRUE(waitUntil([&] { return !events(QStringLiteral("navigationFailed")).empty(); }, kWait));
    EXPECT_TRUE(events(QStringLiteral("navigationFailed")).front().fields.value("error").contains(QLatin1Char(':')));
    // the retry loads the messenger address again after the delay, once per failure
    ASSERT_TRUE(
        waitUntil([&] { return FeishuFixtureSite::server().requestsTo("GET", down.toUtf8()).size() >= 2; }, kWait));
    FeishuFixtureSite::serveFixture(down, QStringLiteral("next-messenger.html"));
    ASSERT_TRUE(reaches(FeishuAuthState::conversationOpen));
    EXPECT_FALSE(transport->isRetryScheduled());
}

TEST_F(WebTransport, ALoadThatTakesTooLongIsStoppedAndRetried)
{
    const QString stuck = QStringLiteral("http://www.feishu.cn/stuck/");
    FeishuFixtureSite::server().respond("GET", stuck.toUtf8(), ScriptedResponse::hang());
    transport = makeTransport(stuck, 500ms);
    transport->loadMessenger(QUrl(stuck));
    ASSERT_TRUE(waitUntil([&] { return !events(QStringLiteral("navigationFailed")).empty(); }, kWait));
    EXPECT_EQ(events(QStringLiteral("navigationFailed")).front().fields,
              (LogFields{{"error", "ConnectionErrorDomain:-7"}}));
    ASSERT_TRUE(
        waitUntil([&] { return FeishuFixtureSite::server().requestsTo("GET", stuck.toUtf8()).size() >= 2; }, kWait));
}

TEST_F(WebTransport, ALoadTheEngineStartsOnlyAfterItsTimeIsUpIsStillStopped)
{
    // The time is up before the engine has begun the load, as on a busy machine.
    const QString stuck = QStringLiteral("http://www.feishu.cn/stuck/");
    FeishuFixtureSite::server().respond("GET", stuck.toUtf8(), ScriptedResponse::hang());
    transport = makeTransport(stuck, 1ms);
    transport->loadMessenger(QUrl(stuck));
    ASSERT_TRUE(waitUntil([&] { return !events(QStringLiteral("navigationFailed")).empty(); }, kWait));
    EXPECT_EQ(events(QStringLiteral("navigationFailed")).front().fields,
              (LogFields{{"error", "ConnectionErrorDomain:-7"}}));
}

TEST_F(WebTransport, ALoadCancelledByANewerOneIsNotRetried)
{
    const QString slow = QStringLiteral("http://www.feishu.cn/slow/");
    FeishuFixtureSite::server().respond("GET", slow.toUtf8(), ScriptedResponse::hang());
    transport->ensureWebView()->load(QUrl(slow));
    ASSERT_TRUE(
        waitUntil([&] { return !FeishuFixtureSite::server().requestsTo("GET", slow.toUtf8()).isEmpty(); }, kWait));
    transport->webView()->load(QUrl(kMessengerAddress));
    ASSERT_TRUE(reaches(FeishuAuthState::conversationOpen));
    EXPECT_FALSE(transport->isRetryScheduled());
    for (const auto& failed : events(QStringLiteral("navigationFailed")))
        EXPECT_TRUE(failed.fields.value("error").endsWith(QStringLiteral(":-3")))
            << failed.fields.value("error").toStdString();
}

TEST_F(WebTransport, ClearingWebsiteDataForgetsTheSignInAndTheStoredData)
{
    transport->loadMessenger(QUrl(kMessengerAddress));
    ASSERT_TRUE(reaches(FeishuAuthState::conversationOpen));
    runInPage(
        QStringLiteral("localStorage.setItem('session', 'abc'); document.cookie = 'sid=1; max-age=3600; path=/'; 0"));
    transport->webView()->load(QUrl(kMessengerAddress));
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto sent = FeishuFixtureSite::server().requestsTo("GET", kMessengerAddress.toUtf8());
            return !sent.isEmpty() && sent.back().header("cookie") == "sid=1";
        },
        kWait));
    const QString oldFolder = store->profileFolder();

    bool completed = false;
    transport->clearWebsiteData([&] { completed = true; });
    EXPECT_EQ(transport->authState(), FeishuAuthState::unknown);
    ASSERT_TRUE(waitUntil([&] { return completed; }, kWait));
    EXPECT_FALSE(QDir(oldFolder).exists());
    EXPECT_NE(store->profileFolder(), oldFolder);
    // no other profile folder is left behind
    for (const QString& entry : dir.entries(QStringLiteral("web"))) {
        EXPECT_TRUE(entry == QStringLiteral("current") || entry == store->profileFolder().section(QLatin1Char('/'), -1))
            << entry.toStdString();
    }

    const auto all = events(QString());
    std::vector<QString> names;
    for (const auto& e : all)
        names.push_back(e.name);
    const auto cleared = std::find(names.begin(), names.end(), QStringLiteral("websiteDataCleared"));
    ASSERT_NE(cleared, names.end());
    const auto toUnknown = std::find_if(all.begin(), all.end(), [](const LogEvent& e) {
        return e.name == QStringLiteral("authState") && e.fields.value("to") == QStringLiteral("unknown");
    });
    ASSERT_NE(toUnknown, all.end());
    EXPECT_EQ(toUnknown->fields.value("from"), QStringLiteral("conversationOpen"));
    EXPECT_LT(toUnknown - all.begin(), cleared - names.begin());
    EXPECT_EQ(changes.back(), FeishuAuthState::unknown);

    // the next load starts signed out: no cookie goes out and the page's storage is empty
    FeishuFixtureSite::server().clearRequests();
    transport->loadMessenger(QUrl(kMessengerAddress));
    ASSERT_TRUE(reaches(FeishuAuthState::conversationOpen));
    const auto sent = FeishuFixtureSite::server().requestsTo("GET", kMessengerAddress.toUtf8());
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_FALSE(sent.front().hasHeader("cookie"));
    EXPECT_EQ(runInPage(QStringLiteral("String(localStorage.getItem('session'))")), QVariant(QStringLiteral("null")));
}

TEST_F(WebTransport, ClearingCompletesAfterTheTransportIsGone)
{
    transport->ensureWebView();
    bool completed = false;
    transport->clearWebsiteData([&] { completed = true; });
    transport.reset();
    ASSERT_TRUE(waitUntil([&] { return completed; }, kWait));
    EXPECT_TRUE(events(QStringLiteral("websiteDataCleared")).empty());
}

TEST_F(WebTransport, TheStoreKeepsItsFolderAcrossRuns)
{
    const QString folder = store->profileFolder();
    transport.reset();
    store.reset();
    store = std::make_unique<WebDataStore>(dir.filePath(QStringLiteral("web")));
    EXPECT_EQ(store->profileFolder(), folder);
    // a folder left behind by an interrupted removal is deleted at start
    ASSERT_TRUE(dir.makeDir(QStringLiteral("web/profile-stale")));
    store.reset();
    store = std::make_unique<WebDataStore>(dir.filePath(QStringLiteral("web")));
    EXPECT_FALSE(dir.exists(QStringLiteral("web/profile-stale")));
    EXPECT_EQ(store->profileFolder(), folder);
}

TEST_F(WebTransport, ProbePageHandsBackTheObjectsFieldsAsTexts)
{
    transport->ensureWebView();
    auto probe = [&](const QString& script) {
        auto result = std::make_shared<std::optional<QMap<QString, QString>>>();
        transport->probePage(script, [result](QMap<QString, QString> fields) { *result = fields; });
        EXPECT_TRUE(waitUntil([&] { return result->has_value(); }, kWait));
        return result->value_or(QMap<QString, QString>{});
    };
    EXPECT_EQ(probe(QStringLiteral("JSON.stringify({a: 'x', n: 3, r: 2.5, b: true, f: false})")),
              (QMap<QString, QString>{{"a", "x"}, {"n", "3"}, {"r", "2.5"}, {"b", "1"}, {"f", "0"}}));
    EXPECT_TRUE(probe(QStringLiteral("JSON.stringify([1, 2])")).isEmpty());
    EXPECT_TRUE(probe(QStringLiteral("'not json'")).isEmpty());
    EXPECT_TRUE(probe(QStringLiteral("42")).isEmpty());
}

TEST_F(WebTransport, ACrashedPageProcessReloadsTheMessenger)
{
    transport->loadMessenger(QUrl(kMessengerAddress));
    ASSERT_TRUE(reaches(FeishuAuthState::conversationOpen));
    FeishuFixtureSite::server().clearRequests();
    const qint64 pid = transport->webView()->renderProcessPid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGKILL), 0);
    ASSERT_TRUE(waitUntil([&] { return !events(QStringLiteral("webContentTerminated")).empty(); }, kWait));
    ASSERT_TRUE(waitUntil(
        [&] { return !FeishuFixtureSite::server().requestsTo("GET", kMessengerAddress.toUtf8()).isEmpty(); }, kWait));
    ASSERT_TRUE(waitUntil(
        [&] { return transport->webView()->renderProcessPid() > 0 && transport->webView()->renderProcessPid() != pid; },
        kWait));
}

} // namespace
