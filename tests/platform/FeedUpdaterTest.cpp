#include "platform/FeedUpdater.h"
#include "doubles/MemoryPreferences.h"
#include "support/LoopbackHttpServer.h"
#include "support/RunTask.h"

#include <QNetworkAccessManager>

#include <gtest/gtest.h>

namespace wexora {
namespace {

using namespace std::chrono_literals;
using Kind = UpdateCheckResult::Kind;

// Plain numeric comparison, enough to tell the updater's decisions apart.
bool olderThan(const QString& a, const QString& b)
{
    return a.toDouble() < b.toDouble();
}

class FeedUpdaterTest : public ::testing::Test {
protected:
    std::unique_ptr<FeedUpdater> make(const QUrl& feed, FeedUpdaterOptions options = {.timeoutMs = 3000})
    {
        return std::make_unique<FeedUpdater>(m_preferences, m_network, feed, QStringLiteral("1.5"), olderThan, nullptr,
                                             options);
    }

    std::optional<UpdateCheckResult> checkNow(FeedUpdater& updater)
    {
        std::optional<UpdateCheckResult> result;
        QObject::connect(&updater, &Updater::checkFinished, [&result](const UpdateCheckResult& r) { result = r; });
        updater.checkForUpdates();
        EXPECT_FALSE(result.has_value()) << "answers arrive later, never inside the call";
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }, 20s));
        return result;
    }

    MemoryPreferences m_preferences;
    QNetworkAccessManager m_network;
    LoopbackHttpServer m_server;
};

TEST_F(FeedUpdaterTest, FeedAnswersAreToldApart)
{
    struct Case {
        const char* name;
        ScriptedResponse response;
        Kind kind;
        QString version;
    };
    const Case cases[] = {
        {"newer", ScriptedResponse::json(200, R"({"version":"2.0"})"), Kind::newerVersion, QStringLiteral("2.0")},
        {"same", ScriptedResponse::json(200, R"({"version":"1.5"})"), Kind::upToDate, {}},
        {"older", ScriptedResponse::json(200, R"({"version":"1.0"})"), Kind::upToDate, {}},
        {"not json", ScriptedResponse::answer(200, "<html>"), Kind::failed, {}},
        {"no version", ScriptedResponse::json(200, R"({"v":"2"})"), Kind::failed, {}},
        {"version not text", ScriptedResponse::json(200, R"({"version":2})"), Kind::failed, {}},
        {"too long to be a version",
         ScriptedResponse::json(200, "{\"version\":\"" + QByteArray(200, '9') + "\"}"),
         Kind::failed,
         {}},
        {"server error", ScriptedResponse::json(500, "{}"), Kind::failed, {}},
        {"not found", ScriptedResponse::answer(404), Kind::failed, {}},
        {"connection reset", ScriptedResponse::reset(), Kind::failed, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_server.respond("GET", "/feed.json", c.response);
        auto updater = make(m_server.url(QStringLiteral("/feed.json")));
        const auto result = checkNow(*updater);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->kind, c.kind);
        EXPECT_EQ(result->version, c.version);
        EXPECT_TRUE(result->userInitiated);
    }
}

TEST_F(FeedUpdaterTest, WithoutAFeedEveryCheckSaysSoAndNothingIsSent)
{
    auto updater = make(QUrl());
    EXPECT_FALSE(updater->hasFeed());
    const auto result = checkNow(*updater);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->kind, Kind::noFeed);
    EXPECT_EQ(m_server.requestCount(), 0);
}

TEST_F(FeedUpdaterTest, PlainHttpToAnotherHostCountsAsNoFeed)
{
    auto updater = make(QUrl(QStringLiteral("http://updates.example.com/feed.json")));
    EXPECT_FALSE(updater->hasFeed());
    EXPECT_TRUE(make(QUrl(QStringLiteral("https://updates.example.com/feed.json")))->hasFeed());
    EXPECT_TRUE(make(m_server.url(QStringLiteral("/feed.json")))->hasFeed());
}

TEST_F(FeedUpdaterTest, AFeedThatNeverAnswersFailsAfterItsTimeOut)
{
    m_server.respond("GET", "/feed.json", ScriptedResponse::hang());
    auto updater = make(m_server.url(QStringLiteral("/feed.json")), {.timeoutMs = 300});
    const auto result = checkNow(*updater);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->kind, Kind::failed);
}

TEST_F(FeedUpdaterTest, AutomaticSettingPersistsAndDefaultsToOn)
{
    {
        auto updater = make(QUrl());
        EXPECT_TRUE(updater->automaticallyChecksForUpdates());
        updater->setAutomaticUpdates(false, false);
    }
    EXPECT_EQ(m_preferences.value(FeedUpdater::kAutomaticChecksKey), QVariant(false));
    EXPECT_FALSE(make(QUrl())->automaticallyChecksForUpdates());
}

TEST_F(FeedUpdaterTest, AutomaticChecksRunOnlyWhenOnAndSpeakOnlyThroughTheirResult)
{
    m_server.respond("GET", "/feed.json", ScriptedResponse::json(200, R"({"version":"3"})"));
    auto updater = make(m_server.url(QStringLiteral("/feed.json")),
                        {.timeoutMs = 3000, .firstCheckDelayMs = 10, .intervalMs = 100000});
    std::vector<UpdateCheckResult> results;
    QObject::connect(updater.get(), &Updater::checkFinished,
                     [&results](const UpdateCheckResult& r) { results.push_back(r); });
    updater->setAutomaticUpdates(false, false);
    updater->start();
    updater->automaticCheckDue(); // a tick while off does nothing
    EXPECT_FALSE(updater->isChecking());

    updater->setAutomaticUpdates(true, true);
    ASSERT_TRUE(waitUntil([&] { return !results.empty(); }, 20s));
    EXPECT_EQ(results[0].kind, Kind::newerVersion);
    EXPECT_FALSE(results[0].userInitiated);
    EXPECT_EQ(m_server.requestCount(), 1);
}

} // namespace
} // namespace wexora
