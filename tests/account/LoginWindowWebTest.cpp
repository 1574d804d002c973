// The login window in the real browser engine (offscreen), on fixture pages served over loopback.
#include "account/LoginLoadingView.h"
#include "account/LoginWindowController.h"
#include "account/WindowWebAuthenticator.h"
#include "doubles/ManualClock.h"
#include "platform/BrowserApplicationName.h"
#include "platform/Clock.h"
#include "support/LoopbackHttpServer.h"
#include "support/RunTask.h"

#include <QtCore/QDir>
#include <QtTest/QTest>
#include <QtWebEngineCore/QWebEnginePage>
#include <QtWebEngineCore/QWebEngineProfile>
#include <QtWebEngineWidgets/QWebEngineView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

namespace wexora {
namespace {

using Decision = LoginWindowController::Decision;

TEST(LoginWindowPolicyTest, DecidesEachNavigation)
{
    const struct {
        const char* url;
        Decision expected;
    } cases[] = {
        {"quendlewarrow://auth/callback?code=c&state=s", Decision::callback},
        {"QUENDLEWARROW://AUTH/callback?code=c", Decision::callback},
        {"quendlewarrow://auth/Callback", Decision::cancel},
        {"quendlewarrow://other/callback", Decision::cancel},
        {"quendlewarrow://auth/callback/more", Decision::cancel},
        {"https://id.example/login", Decision::allow},
        {"HTTPS://id.example/login", Decision::allow},
        {"about:blank", Decision::allow},
        {"http://localhost:8080/x", Decision::allow},
        {"http://127.0.0.1:1/x", Decision::allow},
        {"http://id.example/login", Decision::cancel},
        {"http://127.0.0.2/x", Decision::cancel},
        {"mailto:someone@example.com", Decision::cancel},
        {"javascript:alert(1)", Decision::cancel},
        {"file:///etc/passwd", Decision::cancel},
        {"", Decision::cancel},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(LoginWindowController::decide(QUrl(QString::fromLatin1(c.url)), "quendlewarrow"), c.expected);
    }
}

TEST(LoginWindowPolicyTest, BrowserNameFollowsTheSystemVersion)
{
    EXPECT_EQ(browserApplicationName(0), "Version/16.6 Safari/605.1.15");
    EXPECT_EQ(browserApplicationName(13), "Version/16.6 Safari/605.1.15");
    EXPECT_EQ(browserApplicationName(14), "Version/17.6 Safari/605.1.15");
    EXPECT_EQ(browserApplicationName(15), "Version/18.5 Safari/605.1.15");
    EXPECT_EQ(browserApplicationName(26), "Version/26.0 Safari/605.1.15");
    EXPECT_EQ(browserApplicationName(), browserApplicationName(0));
}

const QByteArray kLoginPage = R"(<!doctype html><html><body>
<form><input name="login" id="login"><button type="button" id="go">Sign in</button></form>
<a id="done" href="quendlewarrow://auth/callback?code=abc&state=xyz">done</a>
<a id="elsewhere" href="http://example.invalid/">elsewhere</a>
<a id="popup" href="https://help.example/" target="_blank">help</a>
</body></html>)";

class LoginWindowWebTest : public ::testing::Test {
protected:
    LoginWindowWebTest()
    {
        server.respond("GET", "/login", ScriptedResponse::answer(200, kLoginPage, "text/html; charset=utf-8"));
        server.respond(
            "GET", "/redirect",
            ScriptedResponse::answer(302).withHeader("Location", "quendlewarrow://AUTH/callback?code=r1&state=s1"));
        server.respond("GET", "/empty", ScriptedResponse::answer(200, "<p>nothing to press</p>", "text/html"));
    }

    static void runScript(LoginWindowController& controller, const QString& script)
    {
        controller.page()->runJavaScript(script);
    }
    static bool pageHas(LoginWindowController& controller, const char* id)
    {
        bool found = false;
        bool answered = false;
        controller.page()->runJavaScript(QStringLiteral("!!document.getElementById('%1')").arg(QLatin1String(id)),
                                         [&](const QVariant& v) {
                                             found = v.toBool();
                                             answered = true;
                                         });
        return waitUntil([&] { return answered; }, std::chrono::seconds(5)) && found;
    }
    void savePng(QWidget* widget, const QString& name)
    {
        const QString folder = QDir::current().filePath(QStringLiteral("renders"));
        QDir().mkpath(folder);
        widget->grab().save(folder + u'/' + name);
    }

    LoopbackHttpServer server;
    ManualClock clock;
    QList<QUrl> opened;
    WindowWebAuthenticator authenticator{clock, [this](const QUrl& url) { opened.append(url); }};
};

TEST_F(LoginWindowWebTest, TheCallbackLinkEndsTheWindowWithItsURL)
{
    auto task = authenticator.authenticate(server.url("/login"), "quendlewarrow");
    LoginWindowController* controller = authenticator.current();
    ASSERT_NE(controller, nullptr);
    EXPECT_TRUE(controller->window()->isVisible());
    EXPECT_EQ(controller->window()->windowTitle(), "登录Wexora");
    EXPECT_TRUE(controller->profile()->isOffTheRecord());
    EXPECT_TRUE(controller->isOverlayShown());
    ASSERT_TRUE(waitUntil([&] { return pageHas(*controller, "go"); }, std::chrono::seconds(20)));
    ASSERT_TRUE(waitUntil([&] { return !controller->isOverlayShown(); }, std::chrono::seconds(10)));
    savePng(controller->window(), "login-window.png");
    const QByteArray agent = server.requestsTo("GET", "/login").first().header("User-Agent");
    EXPECT_TRUE(agent.endsWith(" Version/16.6 Safari/605.1.15")) << agent.toStdString();

    // A link elsewhere over plain http is refused and the window stays.
    runScript(*controller, "document.getElementById('elsewhere').click()");
    runScript(*controller, "document.getElementById('done').click()");
    const auto result = runTask(std::move(task), std::chrono::seconds(20));
    ASSERT_TRUE(result);
    ASSERT_TRUE(result->has_value());
    EXPECT_EQ(**result, QUrl("quendlewarrow://auth/callback?code=abc&state=xyz"));
    EXPECT_EQ(authenticator.current(), nullptr);
}

TEST_F(LoginWindowWebTest, ARedirectToTheCallbackIsCaught)
{
    auto result =
        runTask(authenticator.authenticate(server.url("/redirect"), "quendlewarrow"), std::chrono::seconds(20));
    ASSERT_TRUE(result);
    ASSERT_TRUE(result->has_value());
    EXPECT_EQ((*result)->query(), "code=r1&state=s1");
}

TEST_F(LoginWindowWebTest, ClosingTheWindowCancelsOnceAndANewerWindowReplacesTheOlder)
{
    auto first = authenticator.authenticate(server.url("/login"), "quendlewarrow");
    LoginWindowController* firstController = authenticator.current();
    auto second = authenticator.authenticate(server.url("/login"), "quendlewarrow");
    const auto firstResult = runTask(std::move(first), std::chrono::seconds(10));
    ASSERT_TRUE(firstResult);
    EXPECT_EQ(*firstResult, std::unexpected(AccountError::cancelled));
    EXPECT_NE(authenticator.current(), firstController);

    LoginWindowController* secondController = authenticator.current();
    secondController->window()->close();
    // Later endings of the same window change nothing: the result was delivered once.
    secondController->finish(QUrl("quendlewarrow://auth/callback?code=late"));
    const auto secondResult = runTask(std::move(second), std::chrono::seconds(10));
    ASSERT_TRUE(secondResult);
    EXPECT_EQ(*secondResult, std::unexpected(AccountError::cancelled));
    EXPECT_EQ(authenticator.current(), nullptr);
}

TEST_F(LoginWindowWebTest, APageThatCannotBeLoadedEndsWithNetwork)
{
    const RefusingPort refusing;
    auto result = runTask(authenticator.authenticate(refusing.url(QStringLiteral("/login")), "quendlewarrow"),
                          std::chrono::seconds(30));
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, std::unexpected(AccountError::network));
}

TEST_F(LoginWindowWebTest, APreloadedPageIsShownWithoutLoadingAgain)
{
    authenticator.prepare(server.url("/login"), "quendlewarrow");
    LoginWindowController* prepared = authenticator.preparedController();
    ASSERT_NE(prepared, nullptr);
    EXPECT_TRUE(prepared->isPreloaded());
    EXPECT_FALSE(prepared->window()->isVisible());
    ASSERT_TRUE(waitUntil([&] { return !prepared->isOverlayShown(); }, std::chrono::seconds(20)));
    EXPECT_FALSE(prepared->window()->isVisible());
    // Nothing of the preload reached any screen.
    for (QWidget* widget : QApplication::topLevelWidgets())
        EXPECT_FALSE(widget->isVisible() && !widget->testAttribute(Qt::WA_DontShowOnScreen));
    // A link that asks for a new window while preloaded opens nothing.
    runScript(*prepared, "document.getElementById('popup').click()");
    QTest::qWait(300);
    EXPECT_TRUE(opened.isEmpty());

    auto task = authenticator.authenticate(server.url("/login"), "quendlewarrow");
    EXPECT_EQ(authenticator.current(), prepared);
    EXPECT_FALSE(prepared->isPreloaded());
    EXPECT_TRUE(prepared->window()->isVisible());
    EXPECT_EQ(server.requestsTo("GET", "/login").size(), 1);
    EXPECT_FALSE(authenticator.preparedURL());

    // Shown, an https link for a new window goes to the user's browser and never opens a view here.
    runScript(*prepared, "document.getElementById('popup').click()");
    ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }, std::chrono::seconds(10)));
    EXPECT_EQ(opened.first(), QUrl("https://help.example/"));
    EXPECT_EQ(prepared->view()->page()->url(), server.url("/login"));

    runScript(*prepared, "document.getElementById('done').click()");
    const auto result = runTask(std::move(task), std::chrono::seconds(20));
    ASSERT_TRUE(result && result->has_value());
}

TEST_F(LoginWindowWebTest, APreloadForAnotherURLIsDiscarded)
{
    authenticator.prepare(server.url("/empty"), "quendlewarrow");
    auto task = authenticator.authenticate(server.url("/login"), "quendlewarrow");
    EXPECT_FALSE(authenticator.preparedURL());
    ASSERT_NE(authenticator.current(), nullptr);
    EXPECT_FALSE(authenticator.current()->isPreloaded());
    ASSERT_TRUE(waitUntil([&] { return server.requestsTo("GET", "/login").size() == 1; }, std::chrono::seconds(20)));
    authenticator.current()->cancel();
    ASSERT_TRUE(runTask(std::move(task), std::chrono::seconds(10)));
}

TEST_F(LoginWindowWebTest, AFirstPageThatNeverArrivesTimesOut)
{
    server.respond("GET", "/slow", ScriptedResponse::hang());
    auto task = authenticator.authenticate(server.url("/slow"), "quendlewarrow");
    LoginWindowController* controller = authenticator.current();
    ASSERT_TRUE(waitUntil([&] { return server.inFlight() == 1; }, std::chrono::seconds(20)));
    // The window's own timer would do this after a minute.
    controller->loadTimedOut();
    const auto result = runTask(std::move(task), std::chrono::seconds(10));
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, std::unexpected(AccountError::network));

    // A page that has arrived is not timed out later.
    auto second = authenticator.authenticate(server.url("/login"), "quendlewarrow");
    LoginWindowController* shown = authenticator.current();
    ASSERT_TRUE(waitUntil([&] { return !shown->isOverlayShown(); }, std::chrono::seconds(20)));
    shown->loadTimedOut();
    EXPECT_TRUE(shown->hasCompletion());
    shown->cancel();
    ASSERT_TRUE(runTask(std::move(second), std::chrono::seconds(10)));
}

// A page the user can already act on while a part of it never finishes loading is not timed out under them.
TEST_F(LoginWindowWebTest, AUsablePageWithAPartStillLoadingIsNotTimedOut)
{
    server.respond("GET", "/hanging-image", ScriptedResponse::hang());
    server.respond(
        "GET", "/usable",
        ScriptedResponse::answer(200, "<html><body><button>登录</button><img src=\"/hanging-image\"></body></html>",
                                 "text/html; charset=utf-8"));
    auto task = authenticator.authenticate(server.url("/usable"), "quendlewarrow");
    LoginWindowController* shown = authenticator.current();
    ASSERT_NE(shown, nullptr);
    // The controls show before the page asks for its image, so both are waited for.
    ASSERT_TRUE(waitUntil([&] { return !shown->isOverlayShown() && server.inFlight() == 1; }, std::chrono::seconds(20)))
        << "the page shows its controls while the image is still on its way";
    shown->loadTimedOut();
    EXPECT_TRUE(shown->hasCompletion());
    shown->cancel();
    ASSERT_TRUE(runTask(std::move(task), std::chrono::seconds(10)));
}

TEST_F(LoginWindowWebTest, AFailedPreloadIsReplacedByAFreshWindow)
{
    const RefusingPort refusing;
    const QUrl url = refusing.url(QStringLiteral("/login"));
    authenticator.prepare(url, "quendlewarrow");
    LoginWindowController* prepared = authenticator.preparedController();
    ASSERT_TRUE(waitUntil([&] { return prepared->loadFailed(); }, std::chrono::seconds(30)));
    // A preload has no one waiting: its failure ends nothing.
    EXPECT_EQ(authenticator.preparedController(), prepared);

    auto task = authenticator.authenticate(url, "quendlewarrow");
    EXPECT_NE(authenticator.current(), prepared);
    const auto result = runTask(std::move(task), std::chrono::seconds(30));
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, std::unexpected(AccountError::network));
}

TEST_F(LoginWindowWebTest, OneResultWhateverOrderTheEndingsArriveIn)
{
    const QUrl callback("quendlewarrow://auth/callback?code=c&state=s");
    using Ending = std::function<void(LoginWindowController&)>;
    const Ending close = [](LoginWindowController& c) { c.window()->close(); };
    const Ending arrive = [callback](LoginWindowController& c) { c.finish(callback); };
    const Ending fail = [](LoginWindowController& c) { c.finish(std::unexpected(AccountError::network)); };
    const struct {
        const char* name;
        QList<Ending> endings;
        WebAuthenticator::Result expected;
    } cases[] = {
        {"close, callback, failure", {close, arrive, fail}, std::unexpected(AccountError::cancelled)},
        {"callback, close, failure", {arrive, close, fail}, callback},
        {"failure, callback, close", {fail, arrive, close}, std::unexpected(AccountError::network)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoginWindowController controller("quendlewarrow", clock, {});
        QList<WebAuthenticator::Result> results;
        controller.present([&](WebAuthenticator::Result result) { results.append(result); });
        for (const Ending& ending : c.endings)
            ending(controller);
        QTest::qWait(50);
        ASSERT_EQ(results.size(), 1);
        EXPECT_EQ(results.first(), c.expected);
        EXPECT_FALSE(controller.window()->isVisible());
    }
}

TEST_F(LoginWindowWebTest, TheCoverStaysUntilThePageIsUsableOrTheProbeGivesUp)
{
    LoginWindowController controller("quendlewarrow", clock, {});
    controller.load(server.url("/empty"));
    ASSERT_TRUE(waitUntil([&] { return server.requestsTo("GET", "/empty").size() == 1; }, std::chrono::seconds(20)));
    QTest::qWait(1200); // several probes: nothing to press, the cover stays
    EXPECT_TRUE(controller.isOverlayShown());
    controller.present([](WebAuthenticator::Result) {});
    savePng(controller.window(), "login-loading.png");
    clock.advance(30'000);
    controller.probe();
    EXPECT_FALSE(controller.isOverlayShown());
    EXPECT_FALSE(controller.isWatching());
    controller.cancel();
}

} // namespace
} // namespace wexora
