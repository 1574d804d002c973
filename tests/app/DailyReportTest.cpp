#include "app/DailyReport.h"
#include "doubles/ManualClock.h"

#include "doubles/MemoryPreferences.h"
#include "doubles/RecordedUserNotifications.h"
#include "platform/AppInfo.h"
#include "platform/Clock.h"
#include "stores/ShieldStore.h"
#include "stores/StatsStore.h"

#include <QUuid>

#include <gtest/gtest.h>

namespace wexora {
namespace {

QDateTime local(int year, int month, int day, int hour, int minute, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second));
}

class DailyReportTest : public ::testing::Test {
protected:
    DailyReportTest()
    {
        m_store.updateSettings([](ShieldSettings& s) {
            s.onboardingDone = true;
            s.skin = SkinID::glass;
        });
    }

    DailyReport report(const AppInfo& info)
    {
        return DailyReport(m_store, m_preferences, m_centre, info, [this](SkinID skin, qint64 thorns) {
            m_skins.append(skin);
            return DailyReport::Text{QStringLiteral("今日护罩报告"),
                                     QStringLiteral("%1 处冲击，全部挡在罩外").arg(thorns)};
        });
    }

    // Moves every clock to a local time and runs one tick.
    bool tick(DailyReport& daily, const QDateTime& at)
    {
        m_clock.set(at.toUTC());
        return daily.post(m_clock.now());
    }

    QString postedDay() const { return m_preferences.value(DailyReport::kPostedDayKey).toString(); }

    StaticAppInfo m_info{{{AppInfo::kBundleIdentifier, QStringLiteral("app.wexora.Wexora")}}};
    MemoryPreferences m_preferences{QStringLiteral("app.wexora.Wexora"), QStringLiteral("app.wexora.Wexora")};
    ManualClock m_clock;
    ShieldStore m_store{m_preferences, nullptr, {ChatSource::wecom}, {.clock = &m_clock}};
    RecordedUserNotifications m_centre;
    QList<SkinID> m_skins;
};

TEST_F(DailyReportTest, NothingBefore1830ThenOnceThatDay)
{
    auto daily = report(m_info);
    EXPECT_FALSE(tick(daily, local(2025, 3, 2, 18, 29, 59)));
    EXPECT_FALSE(m_preferences.contains(DailyReport::kPostedDayKey)) << "nothing recorded before the hour";
    EXPECT_TRUE(tick(daily, local(2025, 3, 2, 18, 30, 0)));
    EXPECT_EQ(postedDay(), QStringLiteral("2025-03-02"));
    EXPECT_FALSE(tick(daily, local(2025, 3, 2, 18, 31)));
    EXPECT_FALSE(tick(daily, local(2025, 3, 2, 23, 59)));
    ASSERT_EQ(m_centre.posted().size(), 1);

    const NotificationRequest& posted = m_centre.posted().first();
    EXPECT_EQ(posted.title, QStringLiteral("今日护罩报告"));
    EXPECT_EQ(posted.body, QStringLiteral("0 处冲击，全部挡在罩外"));
    EXPECT_TRUE(posted.silent);
    EXPECT_TRUE(posted.userInfo.isEmpty()) << "the report names no chat";
    EXPECT_FALSE(QUuid::fromString(posted.identifier).isNull());
    EXPECT_EQ(m_skins, QList<SkinID>{SkinID::glass});

    // The next day waits for its own evening; no catch-up in the morning.
    EXPECT_FALSE(tick(daily, local(2025, 3, 3, 9, 0)));
    EXPECT_TRUE(tick(daily, local(2025, 3, 3, 18, 40)));
    EXPECT_EQ(postedDay(), QStringLiteral("2025-03-03"));
}

TEST_F(DailyReportTest, TheRecordedDaySurvivesARelaunch)
{
    {
        auto daily = report(m_info);
        EXPECT_TRUE(tick(daily, local(2025, 3, 2, 18, 31)));
    }
    auto relaunched = report(m_info);
    EXPECT_FALSE(tick(relaunched, local(2025, 3, 2, 21, 0)));
    EXPECT_EQ(m_centre.posted().size(), 1);
}

TEST_F(DailyReportTest, SettingsOffRecordNothingSoTheReportComesWhenSwitchedOn)
{
    auto daily = report(m_info);
    m_store.updateSettings([](ShieldSettings& s) { s.dailyReport = false; });
    EXPECT_FALSE(tick(daily, local(2025, 3, 2, 19, 0)));
    m_store.updateSettings([](ShieldSettings& s) {
        s.dailyReport = true;
        s.onboardingDone = false;
    });
    EXPECT_FALSE(tick(daily, local(2025, 3, 2, 23, 0)));
    EXPECT_FALSE(m_preferences.contains(DailyReport::kPostedDayKey));
    m_store.updateSettings([](ShieldSettings& s) { s.onboardingDone = true; });
    EXPECT_TRUE(tick(daily, local(2025, 3, 2, 23, 1)));
}

TEST_F(DailyReportTest, CountsTodaysThornsAndReplacesAnEarlierDay)
{
    m_preferences.setValue(DailyReport::kPostedDayKey, QStringLiteral("2025-03-01"));
    m_clock.set(local(2025, 3, 2, 10, 0).toUTC());
    m_store.stats().recordThorn(QStringLiteral("项目群"), 3, QStringLiteral("m1"));
    m_store.stats().recordThorn(QStringLiteral("家人"), 2, QStringLiteral("m2"));
    auto daily = report(m_info);
    EXPECT_TRUE(tick(daily, local(2025, 3, 2, 18, 40)));
    EXPECT_EQ(postedDay(), QStringLiteral("2025-03-02"));
    EXPECT_EQ(m_centre.posted().first().body, QStringLiteral("5 处冲击，全部挡在罩外"));
}

TEST_F(DailyReportTest, WithoutABundleTheDayCountsAsDoneAndNothingIsShown)
{
    StaticAppInfo noBundle{{}};
    auto daily = report(noBundle);
    EXPECT_FALSE(tick(daily, local(2025, 3, 2, 19, 0)));
    EXPECT_EQ(postedDay(), QStringLiteral("2025-03-02"));
    EXPECT_TRUE(m_centre.posted().isEmpty());
}

} // namespace
} // namespace wexora
