#include "app/LazyBrowser.h"

#include "base/EventLog.h"
#include "chatapps/FeishuJSBridgeError.h"
#include "doubles/ManualClock.h"
#include "session/unit/ScriptedSession.h"
#include "support/RunTask.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace wexora {
namespace {

class LazyBrowserLog final : public EventLog {
public:
    void log(const QString& category, const QString& name, LogDetails details = {}) override
    {
        events.append({category + QLatin1Char('/') + name, details.fields.value(QStringLiteral("reason"))});
    }
    QList<std::pair<QString, QString>> events;
};

class LazyBrowserAuthenticator final : public WebAuthenticator {
public:
    QCoro::Task<Result> authenticate(QUrl url, QString) override
    {
        calls.append(QStringLiteral("authenticate ") + url.toString());
        co_return QUrl(QStringLiteral("quendlewarrow://auth/callback?code=1"));
    }
    void prepare(const QUrl& url, const QString&) override
    {
        calls.append(QStringLiteral("prepare ") + url.toString());
    }
    void discardPrepared() override { calls.append(QStringLiteral("discard")); }
    void cancelAuthentication() override { calls.append(QStringLiteral("cancel")); }
    QStringList calls;
};

// Browser parts that make scripted pages and windows, counting what was asked of them.
class LazyBrowserParts final : public BrowserParts {
public:
    std::unique_ptr<WebClientTransport> makeFeishuWebClient(const QString& webDataRoot, EventLog&,
                                                            const Clock&) override
    {
        roots.append(webDataRoot);
        auto client = std::make_unique<ScriptedWebClient>();
        client->rows = QList<FeishuRawWebMessage>{};
        lastClient = client.get();
        return client;
    }
    std::shared_ptr<WebAuthenticator> makeAuthenticator(const Clock&) override
    {
        auto made = std::make_shared<LazyBrowserAuthenticator>();
        authenticators.append(made);
        return made;
    }
    QStringList roots;
    ScriptedWebClient* lastClient = nullptr;
    QList<std::shared_ptr<LazyBrowserAuthenticator>> authenticators;
};

class LazyBrowserTest : public ::testing::Test {
protected:
    BrowserPartsSource source(bool available)
    {
        return [this, available](QString& error) -> BrowserParts* {
            ++requests;
            if (available)
                return &parts;
            error = QStringLiteral("missing: /opt/wexora/libwexora-browser.so");
            return nullptr;
        };
    }
    QString root() const { return dir.path() + QStringLiteral("/WebData"); }
    // A profile folder with data in it, recorded as the one in use, as an earlier run leaves them.
    void leaveProfile(const QString& name, bool recorded)
    {
        QDir().mkpath(root() + QLatin1Char('/') + name + QStringLiteral("/storage"));
        if (!recorded)
            return;
        QFile current(root() + QStringLiteral("/current"));
        ASSERT_TRUE(current.open(QIODevice::WriteOnly));
        current.write(name.toUtf8());
    }

    TempDir dir;
    ManualClock clock;
    LazyBrowserLog log;
    LazyBrowserParts parts;
    int requests = 0;
};

TEST_F(LazyBrowserTest, UntilAPageIsAskedForNothingIsLoadedAndReadingsAnswerAsWithoutAPage)
{
    BrowserPartsLoader loader(source(true), log);
    LazyWebClient client(loader, root(), log, clock);
    std::optional<FeishuAuthState> told;
    client.setAuthStateHandler([&](FeishuAuthState state) { told = state; });

    EXPECT_EQ(client.authState(), FeishuAuthState::unknown);
    EXPECT_FALSE(client.hasPage());
    EXPECT_FALSE(client.pageAddress().has_value());
    std::optional<QMap<QString, QString>> probe;
    client.probePage(QStringLiteral("1"), [&](QMap<QString, QString> fields) { probe = fields; });
    ASSERT_TRUE(probe.has_value());
    EXPECT_TRUE(probe->isEmpty());
    std::vector<FeishuJSBridgeError> errors;
    client.listConversations([&](auto result) { errors.push_back(result.error()); });
    client.currentConversationTitle([&](auto result) { errors.push_back(result.error()); });
    client.extractMessages([&](auto result) { errors.push_back(result.error()); });
    EXPECT_EQ(errors, std::vector<FeishuJSBridgeError>(3, FeishuJSBridgeError::transportMissing));
    std::vector<bool> answers;
    client.stepImageSweep([&](bool stepped) { answers.push_back(stepped); });
    client.scrollMessagesToBottom([&](bool confirmed) { answers.push_back(confirmed); });
    client.scrollFeedTop();
    EXPECT_EQ(answers, std::vector<bool>({false, false}));

    EXPECT_EQ(requests, 0);
    EXPECT_FALSE(loader.wasAsked());
    EXPECT_EQ(client.built(), nullptr);
    EXPECT_FALSE(told.has_value());
}

TEST_F(LazyBrowserTest, OpeningThePageLoadsThePartsOnceAndHandsOverTheHandler)
{
    BrowserPartsLoader loader(source(true), log);
    LazyWebClient client(loader, root(), log, clock);
    std::optional<FeishuAuthState> told;
    client.setAuthStateHandler([&](FeishuAuthState state) { told = state; });

    client.openPage();
    client.loadMessenger();
    client.openPage();
    ASSERT_NE(parts.lastClient, nullptr);
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(parts.roots, QStringList{root()});
    EXPECT_EQ(client.built(), parts.lastClient);
    EXPECT_EQ(parts.lastClient->calls,
              QStringList({QStringLiteral("openPage"), QStringLiteral("loadMessenger"), QStringLiteral("openPage")}));
    EXPECT_TRUE(client.hasPage());
    EXPECT_EQ(client.pageAddress(), parts.lastClient->address);

    // The page's state reaches the handler given before the page existed.
    parts.lastClient->setAuthState(FeishuAuthState::messengerReady);
    EXPECT_EQ(told, FeishuAuthState::messengerReady);
    EXPECT_EQ(client.authState(), FeishuAuthState::messengerReady);

    // Readings now go to the page.
    bool extracted = false;
    client.extractMessages([&](auto result) { extracted = result.has_value(); });
    EXPECT_TRUE(extracted);
    EXPECT_EQ(parts.lastClient->extractions, 1);
    EXPECT_TRUE(log.events.isEmpty());
}

TEST_F(LazyBrowserTest, StartingSweepsAFolderLeftByAnInterruptedRemoval)
{
    leaveProfile(QStringLiteral("profile-kept"), true);
    leaveProfile(QStringLiteral("profile-left"), false);

    BrowserPartsLoader loader(source(true), log);
    LazyWebClient client(loader, root(), log, clock);
    EXPECT_TRUE(QDir(root() + QStringLiteral("/profile-kept/storage")).exists());
    EXPECT_FALSE(QDir(root() + QStringLiteral("/profile-left")).exists());
    EXPECT_EQ(requests, 0);
}

TEST_F(LazyBrowserTest, WithoutTheModuleTheFailureIsLoggedOnceAndClearingStillRemovesTheData)
{
    leaveProfile(QStringLiteral("profile-old"), true);

    BrowserPartsLoader loader(source(false), log);
    LazyWebClient client(loader, root(), log, clock);
    client.openPage();
    client.loadMessenger();
    client.reloadMessenger();
    EXPECT_FALSE(client.hasPage());
    EXPECT_EQ(requests, 1);
    ASSERT_EQ(log.events.size(), 1);
    EXPECT_EQ(log.events[0].first, QStringLiteral("browser/unavailable"));
    EXPECT_EQ(log.events[0].second, QStringLiteral("missing: /opt/wexora/libwexora-browser.so"));

    bool cleared = false;
    client.clearWebsiteData([&] { cleared = true; });
    EXPECT_FALSE(QDir(root() + QStringLiteral("/profile-old")).exists());
    QFile current(root() + QStringLiteral("/current"));
    ASSERT_TRUE(current.open(QIODevice::ReadOnly));
    const QString recorded = QString::fromUtf8(current.readAll());
    EXPECT_TRUE(recorded.startsWith(QStringLiteral("profile-")));
    EXPECT_NE(recorded, QStringLiteral("profile-old"));
    EXPECT_TRUE(waitUntil([&] { return cleared; }));
    EXPECT_EQ(requests, 1);

    // A sign-in cannot show its page: it ends as a page that could not be loaded.
    LazyWebAuthenticator authenticator(loader, clock);
    authenticator.prepare(QUrl(QStringLiteral("https://idp.example/authorize")), QStringLiteral("quendlewarrow"));
    const auto result = runTask(authenticator.authenticate(QUrl(QStringLiteral("https://idp.example/authorize")),
                                                           QStringLiteral("quendlewarrow")));
    ASSERT_TRUE(result.has_value());
    ASSERT_FALSE(result->has_value());
    EXPECT_EQ(result->error(), AccountError::network);
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(log.events.size(), 1);
}

TEST_F(LazyBrowserTest, TheLoginWindowIsBuiltOnlyWhenASignInNeedsAPage)
{
    BrowserPartsLoader loader(source(true), log);
    LazyWebAuthenticator authenticator(loader, clock);
    authenticator.discardPrepared();
    authenticator.cancelAuthentication();
    EXPECT_EQ(requests, 0);
    EXPECT_EQ(authenticator.built(), nullptr);

    const QUrl url(QStringLiteral("https://idp.example/authorize?state=s"));
    authenticator.prepare(url, QStringLiteral("quendlewarrow"));
    const auto result = runTask(authenticator.authenticate(url, QStringLiteral("quendlewarrow")));
    authenticator.discardPrepared();
    ASSERT_EQ(parts.authenticators.size(), 1);
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(parts.authenticators[0]->calls,
              QStringList({QStringLiteral("prepare ") + url.toString(),
                           QStringLiteral("authenticate ") + url.toString(), QStringLiteral("discard")}));
    ASSERT_TRUE(result.has_value());
    ASSERT_TRUE(result->has_value());
    EXPECT_EQ(**result, QUrl(QStringLiteral("quendlewarrow://auth/callback?code=1")));
}

} // namespace
} // namespace wexora
