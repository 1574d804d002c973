#include "doubles/ManualClock.h"
#include "platform/AppPaths.h"
#include "platform/FilePreferences.h"
#include "stores/ShieldStore.h"
#include "stores/StatsStore.h"
#include "support/MainThreadWatchdog.h"
#include "workspace/AgencyStore.h"
#include "workspace/WorkspaceTestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace wexora {
namespace {

using namespace std::chrono_literals;

const QString kDomain = QStringLiteral("app.wexora.Wexora");

// A home whose preferences hold a long draft list and a long statistics history, opened the way the application
// starts: the file read ahead, then the preferences and the stores built in one turn of the main loop.
class StartWithLargeStoresTest : public ::testing::Test {
protected:
    static constexpr int kDrafts = 8000; // about 8 MB
    static constexpr int kDays = 50'000;

    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        QList<SavedDraft> drafts;
        for (int i = 0; i < kDrafts; ++i)
            drafts.append({QUuid::createUuid(), QStringLiteral("周五前把报价发给对方，语气客气一点。").repeated(20),
                           MomentMode::reply, clock.now(), std::nullopt});
        QJsonObject days;
        QDate date(1800, 1, 1);
        for (int i = 0; i < kDays; ++i, date = date.addDays(1)) {
            StatsStore::Day day;
            day.day = date.toString(Qt::ISODate);
            day.thornsByChat = {{QStringLiteral("李四"), 2}};
            day.thornsByHour = {{10, 2}};
            days.insert(day.day, day.toJson());
        }
        FilePreferences writer(folder(), kDomain, kDomain);
        ASSERT_TRUE(writer.setPersistentDomain(
            kDomain, {{AgencyStore::draftsKey(), encodeDrafts(drafts)},
                      {StatsStore::preferenceKey(), QJsonDocument(days).toJson(QJsonDocument::Compact)}}));
    }

    QString folder() const { return home.filePath(QStringLiteral("config")); }

    QTemporaryDir home;
    ManualClock clock;
    testing::KeptLog log;
};

TEST_F(StartWithLargeStoresTest, TheMainThreadIsNeverHeldLongWhileTheStoresLoad)
{
    auto preread = std::make_shared<FilePreferences::Preread>(folder(), kDomain);
    // The application's start reads it while making its application object and claiming the instance.
    preread->waitUntilRead();
    FixedAppPaths paths(home.filePath(QStringLiteral("scratch")));
    std::unique_ptr<FilePreferences> preferences;
    std::unique_ptr<ShieldStore> shield;
    std::unique_ptr<AgencyStore> agency;

    const MainThreadWatchdog watchdog;
    QTimer::singleShot(0, [&] {
        preferences = std::make_unique<FilePreferences>(folder(), kDomain, kDomain, nullptr, nullptr,
                                                        FilePreferences::Writes::deferred,
                                                        FilePreferences::kMaxFileBytes, preread);
        shield = std::make_unique<ShieldStore>(*preferences, nullptr, QSet<ChatSource>{ChatSource::wecom},
                                               ShieldStore::Environment{.paths = &paths, .clock = &clock});
        agency = std::make_unique<AgencyStore>(*preferences, clock, &log);
        // The application's first frame, after which the statistics are decoded.
        QTimer::singleShot(0, [&] { shield->stats().decodeInBackground(); });
    });
    const QDeadlineTimer deadline(120s);
    while (!(agency && !agency->draftsLoading()) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    ASSERT_TRUE(agency && !agency->draftsLoading());
    // The turn that took the list in is measured once the watchdog has ticked after it.
    const int ticked = watchdog.ticks();
    while (watchdog.ticks() < ticked + 2 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const auto busy = watchdog.longestBusy();
    const auto gap = watchdog.longestGap();

    EXPECT_LT(busy, 100ms) << "longest gap " << gap.count() << " ms";
    EXPECT_EQ(agency->drafts().size(), kDrafts);
    EXPECT_EQ(shield->stats().days().size(), kDays);
}

} // namespace
} // namespace wexora
