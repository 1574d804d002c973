#include "platform/gui/WebDataStore.h"

#include "support/QuietFolder.h"
#include "support/RunTask.h"
#include "support/TempDir.h"

#include <QDir>
#include <QWebEngineProfile>

#include <gtest/gtest.h>

namespace wexora {
namespace {

using namespace std::chrono_literals;

constexpr auto kWait = 30s;

// The store over a real folder, its profile in the real browser engine (offscreen).
class WebDataStoreTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        m_store.reset();
        waitForQuietFolder(m_dir.path());
    }

    QString root() const { return m_dir.filePath(QStringLiteral("web")); }
    QString current() const { return QString::fromUtf8(m_dir.read(QStringLiteral("web/current")).value_or("")); }

    // What an earlier run left: "current" naming a profile folder with site data in it, and a stale folder.
    void leaveEarlierRun()
    {
        ASSERT_TRUE(m_dir.write(QStringLiteral("web/current"), "profile-earlier"));
        ASSERT_TRUE(m_dir.write(QStringLiteral("web/profile-earlier/storage/Cookies"), "sid=1"));
        ASSERT_TRUE(
            m_dir.write(QStringLiteral("web/profile-earlier/storage/Local Storage/leveldb/000003.log"), "session=abc"));
        ASSERT_TRUE(m_dir.write(QStringLiteral("web/profile-earlier/cache/index"), "cached"));
        ASSERT_TRUE(m_dir.write(QStringLiteral("web/profile-interrupted/storage/Cookies"), "sid=0"));
    }

    // Removes all data and waits for the completion; false when it never came.
    bool removeAllData()
    {
        bool completed = false;
        m_store->removeAllData([&] { completed = true; });
        return waitUntil([&] { return completed; }, kWait);
    }

    TempDir m_dir;
    std::unique_ptr<WebDataStore> m_store;
};

TEST_F(WebDataStoreTest, ANewStoreRecordsItsFolderButOpensNoProfileUntilFirstUse)
{
    m_store = std::make_unique<WebDataStore>(root());
    EXPECT_FALSE(m_store->hasOpenProfile());
    const QString name = current();
    ASSERT_TRUE(name.startsWith(QStringLiteral("profile-"))) << name.toStdString();
    EXPECT_EQ(m_store->profileFolder(), root() + QLatin1Char('/') + name);
    EXPECT_EQ(m_dir.entries(QStringLiteral("web")), QStringList{QStringLiteral("current")});

    QWebEngineProfile* profile = m_store->profile();
    ASSERT_NE(profile, nullptr);
    EXPECT_TRUE(m_store->hasOpenProfile());
    EXPECT_EQ(m_store->profile(), profile) << "opened once";
    EXPECT_FALSE(profile->isOffTheRecord());
    EXPECT_EQ(profile->persistentStoragePath(), m_store->profileFolder() + QStringLiteral("/storage"));
    EXPECT_EQ(profile->cachePath(), m_store->profileFolder() + QStringLiteral("/cache"));
    EXPECT_EQ(current(), name);
}

TEST_F(WebDataStoreTest, FirstUseOpensTheProfileAnEarlierRunRecorded)
{
    leaveEarlierRun();
    m_store = std::make_unique<WebDataStore>(root());
    // The stale folder goes at once; the recorded one is kept, untouched, for the first use.
    EXPECT_FALSE(m_dir.exists(QStringLiteral("web/profile-interrupted")));
    EXPECT_EQ(m_dir.read(QStringLiteral("web/profile-earlier/storage/Cookies")), QByteArray("sid=1"));
    EXPECT_FALSE(m_store->hasOpenProfile());
    EXPECT_EQ(m_store->profileFolder(), root() + QStringLiteral("/profile-earlier"));

    QWebEngineProfile* profile = m_store->profile();
    EXPECT_EQ(profile->persistentStoragePath(), root() + QStringLiteral("/profile-earlier/storage"));
    EXPECT_EQ(profile->cachePath(), root() + QStringLiteral("/profile-earlier/cache"));
    EXPECT_EQ(current(), QStringLiteral("profile-earlier"));
}

TEST_F(WebDataStoreTest, AUserAgentSuffixSetBeforeTheProfileOpensIsApplied)
{
    m_store = WebDataStore::inMemory();
    m_store->setUserAgentSuffix(QStringLiteral("Version/1 Test/1"));
    EXPECT_FALSE(m_store->hasOpenProfile()) << "setting the suffix opens nothing";
    const QString agent = m_store->profile()->httpUserAgent();
    EXPECT_TRUE(agent.endsWith(QStringLiteral(" Version/1 Test/1"))) << agent.toStdString();
    EXPECT_TRUE(m_store->profile()->isOffTheRecord());
    // A second suffix replaces the first.
    m_store->setUserAgentSuffix(QStringLiteral("Test/2"));
    const QString replaced = m_store->profile()->httpUserAgent();
    EXPECT_TRUE(replaced.endsWith(QStringLiteral(" Test/2"))) << replaced.toStdString();
    EXPECT_FALSE(replaced.contains(QStringLiteral("Test/1"))) << replaced.toStdString();
}

TEST_F(WebDataStoreTest, RemovingAllDataBeforeFirstUseErasesTheEarlierRunsDataAndCompletes)
{
    leaveEarlierRun();
    m_store = std::make_unique<WebDataStore>(root());
    int replaced = 0;
    QObject::connect(m_store.get(), &WebDataStore::profileReplaced, [&] { ++replaced; });

    ASSERT_TRUE(removeAllData());
    EXPECT_FALSE(m_store->hasOpenProfile()) << "erasing opens no profile";
    EXPECT_EQ(replaced, 0) << "no profile, so no page, was there to replace";
    EXPECT_EQ(m_dir.entries(QStringLiteral("web")), QStringList{QStringLiteral("current")}) << "nothing is left";
    const QString fresh = current();
    EXPECT_TRUE(fresh.startsWith(QStringLiteral("profile-")) && fresh != QStringLiteral("profile-earlier"))
        << fresh.toStdString();
    EXPECT_EQ(m_store->profileFolder(), root() + QLatin1Char('/') + fresh);

    // The next use, and the next run, open the fresh folder.
    EXPECT_EQ(m_store->profile()->persistentStoragePath(),
              root() + QLatin1Char('/') + fresh + QStringLiteral("/storage"));
    m_store.reset();
    waitForQuietFolder(root());
    m_store = std::make_unique<WebDataStore>(root());
    EXPECT_EQ(m_store->profileFolder(), root() + QLatin1Char('/') + fresh);
}

TEST_F(WebDataStoreTest, RemovingAllDataOfAnUnusedStoreInMemoryCompletesLater)
{
    m_store = WebDataStore::inMemory();
    bool completed = false;
    m_store->removeAllData([&] { completed = true; });
    EXPECT_FALSE(completed) << "never inside the call";
    ASSERT_TRUE(waitUntil([&] { return completed; }, kWait));
    EXPECT_FALSE(m_store->hasOpenProfile());
    EXPECT_TRUE(m_dir.entries().isEmpty()) << "nothing is written to disk";
}

TEST_F(WebDataStoreTest, RemovingAllDataOfAnOpenProfileReplacesItAndDeletesItsFolder)
{
    m_store = std::make_unique<WebDataStore>(root());
    m_store->setUserAgentSuffix(QStringLiteral("Test/1"));
    QWebEngineProfile* first = m_store->profile();
    const QString firstFolder = m_store->profileFolder();
    ASSERT_TRUE(m_dir.write(QStringLiteral("web/") + firstFolder.section(QLatin1Char('/'), -1) +
                                QStringLiteral("/storage/Cookies"),
                            "sid=1"));
    QWebEngineProfile* previous = nullptr;
    QWebEngineProfile* next = nullptr;
    QObject::connect(m_store.get(), &WebDataStore::profileReplaced,
                     [&](QWebEngineProfile* old, QWebEngineProfile* fresh) {
                         previous = old;
                         next = fresh;
                     });

    ASSERT_TRUE(removeAllData());
    EXPECT_EQ(previous, first);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(m_store->profile(), next);
    EXPECT_TRUE(next->httpUserAgent().endsWith(QStringLiteral(" Test/1"))) << "the suffix is kept";
    EXPECT_FALSE(QDir(firstFolder).exists());
    EXPECT_NE(m_store->profileFolder(), firstFolder);
    EXPECT_EQ(next->persistentStoragePath(), m_store->profileFolder() + QStringLiteral("/storage"));
    EXPECT_EQ(current(), m_store->profileFolder().section(QLatin1Char('/'), -1));
}

} // namespace
} // namespace wexora
