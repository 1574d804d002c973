#include "stores/StatsStore.h"
#include "doubles/ManualClock.h"

#include "platform/AppPaths.h"
#include "platform/Clock.h"
#include "platform/FilePreferences.h"
#include "platform/PropertyList.h"
#include "platform/SystemLog.h"
#include "stores/EventLogger.h"
#include "stores/PosixDateFormatter.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

using namespace wexora;

namespace {

const QString kDomain = QStringLiteral("app.test");
const QString kStatsKey = QStringLiteral("shield.stats.v1");
const QString kAside = QStringLiteral("shield.stats.v1.unreadable");

QDateTime statsLocalTime(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::LocalTime);
}

// Passes everything through to real files, but refuses writes while `failing` is set, as a full disk would.
class FailingPreferences final : public Preferences {
public:
    explicit FailingPreferences(Preferences& inner) : m_inner(inner) {}
    QString domainName() const override { return m_inner.domainName(); }
    bool isStandard() const override { return m_inner.isStandard(); }
    QVariant value(const QString& key) const override { return m_inner.value(key); }
    bool setValue(const QString& key, const QVariant& value) override
    {
        return !failing && m_inner.setValue(key, value);
    }
    void removeValue(const QString& key) override
    {
        if (!failing)
            m_inner.removeValue(key);
    }
    QVariantMap dictionary() const override { return m_inner.dictionary(); }
    std::optional<QVariantMap> persistentDomain(const QString& name) const override
    {
        return m_inner.persistentDomain(name);
    }
    bool setPersistentDomain(const QString& name, const QVariantMap& contents) override
    {
        return !failing && m_inner.setPersistentDomain(name, contents);
    }
    bool failing = false;

private:
    Preferences& m_inner;
};

class StatsStoreTest : public ::testing::Test {
protected:
    std::unique_ptr<FilePreferences> openPreferences() const
    {
        return std::make_unique<FilePreferences>(dir.path() + QStringLiteral("/config"), kDomain, kDomain);
    }
    QJsonObject storedObject() const
    {
        return QJsonDocument::fromJson(openPreferences()->value(kStatsKey).toByteArray()).object();
    }

    TempDir dir;
    ManualClock clock{statsLocalTime(2025, 3, 1, 9, 40)};
    std::unique_ptr<FilePreferences> prefs = openPreferences();
};

} // namespace

TEST_F(StatsStoreTest, ThornsOfOneMessageCountOncePerRun)
{
    StatsStore stats(*prefs, clock);
    int published = 0;
    QObject::connect(&stats, &StatsStore::daysChanged, [&] { ++published; });

    stats.recordThorn(QStringLiteral("A"), 2, QStringLiteral("fp1"));
    stats.recordThorn(QStringLiteral("A"), 5, QStringLiteral("fp1"));
    stats.recordThorn(QStringLiteral("A"), 0, QStringLiteral("fp2"));
    stats.recordThorn(QStringLiteral("A"), -1, QStringLiteral("fp2"));
    stats.recordThorn(QStringLiteral("A"), 3, QStringLiteral("fp2"));
    stats.recordThorn(QStringLiteral("B"), 1, QStringLiteral("fp3"));

    const StatsStore::Day today = stats.today();
    EXPECT_EQ(today.day, QStringLiteral("2025-03-01"));
    EXPECT_EQ(today.thornsByChat, (QMap<QString, qint64>{{QStringLiteral("A"), 5}, {QStringLiteral("B"), 1}}));
    EXPECT_EQ(today.thornsByHour, (QMap<int, qint64>{{9, 6}}));
    EXPECT_EQ(today.totalThorns(), 6);
    EXPECT_EQ(published, 3);

    // Stored at once, in the written form.
    const QJsonObject day = storedObject().value(QStringLiteral("2025-03-01")).toObject();
    EXPECT_EQ(day.value(QStringLiteral("thornsByHour")).toObject().value(QStringLiteral("9")), QJsonValue(6));
    EXPECT_EQ(day.value(QStringLiteral("burned")), QJsonValue(0));
    EXPECT_EQ(day.size(), 6);
}

TEST_F(StatsStoreTest, DaysFollowTheLocalCalendarAndTodayIsNotStoredUntilUsed)
{
    StatsStore stats(*prefs, clock);
    stats.recordRantSent();
    stats.recordPeek();
    stats.recordPeek();
    clock.set(statsLocalTime(2025, 3, 1, 23, 59));
    stats.recordThorn(QStringLiteral("A"), 1, QStringLiteral("late"));
    clock.set(statsLocalTime(2025, 3, 2, 0, 1));
    const StatsStore::Day fresh = stats.today();
    EXPECT_EQ(fresh.day, QStringLiteral("2025-03-02"));
    EXPECT_EQ(fresh.totalThorns(), 0);
    EXPECT_EQ(stats.days().size(), 1) << "today() stores nothing";

    stats.recordThorn(QStringLiteral("A"), 4, QStringLiteral("early"));
    ASSERT_EQ(stats.days().size(), 2);
    const StatsStore::Day first = stats.days().value(QStringLiteral("2025-03-01"));
    EXPECT_EQ(first.rantsSent, 1);
    EXPECT_EQ(first.peeks, 2);
    EXPECT_EQ(first.thornsByHour, (QMap<int, qint64>{{23, 1}}));
    EXPECT_EQ(stats.days().value(QStringLiteral("2025-03-02")).thornsByHour, (QMap<int, qint64>{{0, 4}}));

    const QList<StatsStore::Day> sorted = stats.sortedDays();
    ASSERT_EQ(sorted.size(), 2);
    EXPECT_EQ(sorted[0].day, QStringLiteral("2025-03-01"));
    EXPECT_EQ(sorted[1].day, QStringLiteral("2025-03-02"));
}

TEST_F(StatsStoreTest, ANewStoreOverTheSameFilesReadsWhatTheOldOneWrote)
{
    {
        StatsStore stats(*prefs, clock);
        stats.recordThorn(QStringLiteral("项目群"), 3, QStringLiteral("fp"));
        stats.recordRantSent();
    }
    prefs = openPreferences();
    StatsStore restarted(*prefs, clock);
    EXPECT_EQ(restarted.today().thornsByChat.value(QStringLiteral("项目群")), 3);
    EXPECT_EQ(restarted.today().rantsSent, 1);
    restarted.recordThorn(QStringLiteral("项目群"), 2, QStringLiteral("fp"));
    EXPECT_EQ(restarted.today().thornsByChat.value(QStringLiteral("项目群")), 5)
        << "a new run may count a message again";
}

TEST_F(StatsStoreTest, ResetStoresTheEmptyObjectAndForgetsCountedMessages)
{
    StatsStore stats(*prefs, clock);
    stats.recordThorn(QStringLiteral("A"), 2, QStringLiteral("fp"));
    stats.reset();
    EXPECT_TRUE(stats.days().isEmpty());
    EXPECT_EQ(openPreferences()->value(kStatsKey).toByteArray(), QByteArray("{}"));
    stats.recordThorn(QStringLiteral("A"), 2, QStringLiteral("fp"));
    EXPECT_EQ(stats.today().totalThorns(), 2);
}

TEST_F(StatsStoreTest, ADamagedDayCostsOnlyItselfAndTheStoredBytesAreKeptOnce)
{
    const QByteArray stored =
        R"({"2025-02-27":{"day":"2025-02-27","thornsByChat":{"A":4},"thornsByHour":{"10":4},"rantsSent":1,"burned":7,"peeks":2},)"
        R"("2025-02-28":{"day":"2025-02-28","thornsByChat":{},"thornsByHour":{},"rantsSent":0,"peeks":0}})";
    ASSERT_TRUE(prefs->setValue(kStatsKey, stored));

    CapturingSystemLog systemLog;
    FixedAppPaths paths(dir.path());
    EventLogger log(paths, systemLog, clock);
    StatsStore stats(*prefs, clock, &log);
    ASSERT_EQ(stats.days().size(), 1);
    const StatsStore::Day kept = stats.days().value(QStringLiteral("2025-02-27"));
    EXPECT_EQ(kept.burned, 7) << "carried along unchanged";
    EXPECT_EQ(kept.thornsByHour, (QMap<int, qint64>{{10, 4}}));
    EXPECT_FALSE(prefs->contains(kAside)) << "loading writes nothing";

    log.flush();
    QFile file(log.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto event = LogEvent::fromJsonLine(file.readLine().trimmed());
    ASSERT_TRUE(event);
    EXPECT_EQ(event->name, QStringLiteral("storedValueDamaged"));
    EXPECT_EQ(event->fields.value(QStringLiteral("skipped")), QStringLiteral("1"));

    stats.recordPeek();
    EXPECT_EQ(openPreferences()->value(kAside).toByteArray(), stored);
    const QJsonObject now = storedObject();
    EXPECT_EQ(now.size(), 2);
    EXPECT_TRUE(now.contains(QStringLiteral("2025-02-27")));

    // A later damaged value never replaces the copy kept first.
    ASSERT_TRUE(prefs->setValue(kStatsKey, QByteArray("not json")));
    StatsStore again(*prefs, clock);
    EXPECT_TRUE(again.days().isEmpty());
    again.recordPeek();
    EXPECT_EQ(openPreferences()->value(kAside).toByteArray(), stored);

    again.reset();
    EXPECT_FALSE(openPreferences()->contains(kAside)) << "erasing all data takes the kept copy too";
}

TEST_F(StatsStoreTest, StoredValuesThatAreNotAMapOfDays)
{
    for (const QVariant& bad : {QVariant(QByteArray("[1,2]")), QVariant(QByteArray("{\"x\":")),
                                QVariant(QStringLiteral("{}")), QVariant(qint64(3))}) {
        prefs->removeValue(kAside);
        ASSERT_TRUE(prefs->setValue(kStatsKey, bad));
        StatsStore stats(*prefs, clock);
        EXPECT_TRUE(stats.days().isEmpty());
        stats.recordRantSent();
        EXPECT_TRUE(plist::equal(prefs->value(kAside), bad));
        EXPECT_EQ(stats.today().rantsSent, 1);
    }
    const struct {
        const char* day;
    } strictCases[] = {
        {R"({"day":"d","thornsByChat":{"A":1.5},"thornsByHour":{},"rantsSent":0,"burned":0,"peeks":0})"},
        {R"({"day":"d","thornsByChat":{},"thornsByHour":{"nine":1},"rantsSent":0,"burned":0,"peeks":0})"},
        {R"({"day":"d","thornsByChat":{},"thornsByHour":{" 9":1},"rantsSent":0,"burned":0,"peeks":0})"},
        {R"({"day":"d","thornsByChat":{},"thornsByHour":{"9\n":1},"rantsSent":0,"burned":0,"peeks":0})"},
        {R"({"day":"d","thornsByChat":{},"thornsByHour":{"":1},"rantsSent":0,"burned":0,"peeks":0})"},
        {R"({"day":"d","thornsByChat":{},"thornsByHour":{},"rantsSent":"0","burned":0,"peeks":0})"},
        {R"({"day":3,"thornsByChat":{},"thornsByHour":{},"rantsSent":0,"burned":0,"peeks":0})"},
        {R"({"thornsByChat":{},"thornsByHour":{},"rantsSent":0,"burned":0,"peeks":0})"},
    };
    for (const auto& c : strictCases)
        EXPECT_FALSE(StatsStore::Day::fromJson(QJsonDocument::fromJson(c.day).object())) << c.day;
}

TEST_F(StatsStoreTest, ADamagedValueIsNotReplacedUntilItCouldBeKeptAside)
{
    const QByteArray stored = R"({"2025-02-28":{"day":"2025-02-28"}})";
    ASSERT_TRUE(prefs->setValue(kStatsKey, stored));
    FailingPreferences failing(*prefs);
    StatsStore stats(failing, clock);
    failing.failing = true;
    stats.recordPeek(); // the write fails: the old value must stay whole
    failing.failing = false;
    prefs = openPreferences();
    EXPECT_EQ(prefs->value(kStatsKey).toByteArray(), stored);
    EXPECT_EQ(stats.today().peeks, 1) << "the running store keeps the count";

    FailingPreferences again(*prefs);
    StatsStore retry(again, clock);
    retry.recordPeek();
    EXPECT_EQ(prefs->value(kAside).toByteArray(), stored);
    EXPECT_EQ(retry.today().peeks, 1);
}

TEST_F(StatsStoreTest, AFailedSaveLeavesThePreviousValueAndTheNextSaveCatchesUp)
{
    FailingPreferences failing(*prefs);
    StatsStore stats(failing, clock);
    stats.recordPeek();
    const QByteArray before = openPreferences()->value(kStatsKey).toByteArray();
    ASSERT_FALSE(before.isEmpty());
    failing.failing = true;
    stats.recordPeek();
    EXPECT_EQ(openPreferences()->value(kStatsKey).toByteArray(), before);
    EXPECT_EQ(stats.today().peeks, 2);
    failing.failing = false;
    stats.recordPeek();
    EXPECT_EQ(storedObject().value(QStringLiteral("2025-03-01")).toObject().value(QStringLiteral("peeks")),
              QJsonValue(3));
}

TEST_F(StatsStoreTest, KeysAreGregorianWhateverTheUsersLocale)
{
    const QLocale previous;
    for (const char* name : {"fa_IR", "th_TH", "ar_SA"}) {
        QLocale::setDefault(QLocale(QString::fromLatin1(name)));
        StatsStore stats(*prefs, clock);
        EXPECT_EQ(stats.todayKey(), QStringLiteral("2025-03-01")) << name;
        EXPECT_EQ(posixDateFormatter(QStringLiteral("yyyyMMdd HH:mm")).string(clock.now()),
                  QStringLiteral("20250301 09:40"))
            << name;
    }
    QLocale::setDefault(previous);
}

TEST_F(StatsStoreTest, CountsSaturateInsteadOfWrappingAndSurviveARestartExactly)
{
    {
        StatsStore stats(*prefs, clock);
        stats.recordThorn(QStringLiteral("A"), std::numeric_limits<qint64>::max(), QStringLiteral("x"));
        stats.recordThorn(QStringLiteral("A"), 5, QStringLiteral("y"));
        stats.recordThorn(QStringLiteral("B"), 9007199254740993, QStringLiteral("z"));
        EXPECT_EQ(stats.today().thornsByChat.value(QStringLiteral("A")), std::numeric_limits<qint64>::max());
    }
    prefs = openPreferences();
    StatsStore restarted(*prefs, clock);
    ASSERT_EQ(restarted.days().size(), 1) << "the saturated day must still load";
    EXPECT_EQ(restarted.today().thornsByChat.value(QStringLiteral("A")), std::numeric_limits<qint64>::max());
    EXPECT_EQ(restarted.today().thornsByChat.value(QStringLiteral("B")), 9007199254740993);
}

// Years of days stored large are read from the file, not only decoded, on the store's own thread; a damaged day
// among them still costs only itself, and the bytes kept are the stored ones.
TEST_F(StatsStoreTest, ALargeStoredValueIsReadOnTheStoresThreadAndItsDamageKeptAsStored)
{
    QJsonObject days;
    QDate date(2000, 1, 1);
    for (int i = 0; i < 4000; ++i, date = date.addDays(1)) {
        StatsStore::Day day;
        day.day = date.toString(Qt::ISODate);
        day.thornsByChat = {{QStringLiteral("李四"), i}};
        days.insert(day.day, day.toJson());
    }
    days.insert(QStringLiteral("1999-12-31"), QStringLiteral("damaged"));
    const QByteArray stored = QJsonDocument(days).toJson(QJsonDocument::Compact);
    ASSERT_GE(stored.size(), FilePreferences::kLazyValueBytes);
    ASSERT_TRUE(prefs->setValue(kStatsKey, stored));

    prefs = openPreferences();
    ASSERT_TRUE(prefs->isUndecoded(kStatsKey));
    StatsStore stats(*prefs, clock);
    stats.decodeInBackground();
    ASSERT_EQ(stats.days().size(), 4000);
    const QString sample = QDate(2000, 1, 1).addDays(1234).toString(Qt::ISODate);
    EXPECT_EQ(stats.days().value(sample).thornsByChat.value(QStringLiteral("李四")), 1234);
    stats.recordPeek();
    EXPECT_EQ(openPreferences()->value(kAside).toByteArray(), stored);
    EXPECT_EQ(storedObject().size(), 4001);
}

namespace {

// Years of days stored large enough to be read lazily; day i has i thorns in "李四".
QByteArray largeHistory(int count)
{
    QJsonObject days;
    QDate date(2000, 1, 1);
    for (int i = 0; i < count; ++i, date = date.addDays(1)) {
        StatsStore::Day day;
        day.day = date.toString(Qt::ISODate);
        day.thornsByChat = {{QStringLiteral("李四"), i}};
        days.insert(day.day, day.toJson());
    }
    return QJsonDocument(days).toJson(QJsonDocument::Compact);
}

} // namespace

// The application starts the decode only once its window is up; a use may come before that start, after it, or
// both, and every stored day is there each time, with a change made in between kept and written once with them.
TEST_F(StatsStoreTest, EveryStoredDayIsThereWhetherTheDecodeWasStartedBeforeTheFirstUseOrNot)
{
    constexpr int kDays = 4000;
    const QByteArray stored = largeHistory(kDays);
    ASSERT_GE(stored.size(), FilePreferences::kLazyValueBytes);
    const QString sample = QDate(2000, 1, 1).addDays(1234).toString(Qt::ISODate);

    enum class Start { never, beforeUse, afterUse, twice };
    for (const Start start : {Start::never, Start::beforeUse, Start::afterUse, Start::twice}) {
        SCOPED_TRACE(int(start));
        ASSERT_TRUE(prefs->setValue(kStatsKey, stored));
        prefs = openPreferences();
        ASSERT_TRUE(prefs->isUndecoded(kStatsKey));
        {
            StatsStore stats(*prefs, clock);
            if (start == Start::beforeUse || start == Start::twice)
                stats.decodeInBackground();
            if (start == Start::twice)
                stats.decodeInBackground();
            stats.recordPeek();
            if (start == Start::afterUse || start == Start::twice)
                stats.decodeInBackground(); // the days are taken over: nothing is decoded again over the change
            ASSERT_EQ(stats.days().size(), kDays + 1);
            EXPECT_EQ(stats.days().value(sample).thornsByChat.value(QStringLiteral("李四")), 1234);
            EXPECT_EQ(stats.today().peeks, 1);
        }
        prefs = openPreferences();
        StatsStore reopened(*prefs, clock);
        ASSERT_EQ(reopened.days().size(), kDays + 1);
        EXPECT_EQ(reopened.days().value(sample).thornsByChat.value(QStringLiteral("李四")), 1234);
        EXPECT_EQ(reopened.today().peeks, 1);
    }
}

// A store that goes before its days were used, with the decode never started or still under way, changes nothing
// stored.
TEST_F(StatsStoreTest, AStoreThatGoesBeforeItsDaysAreUsedLeavesThemAsStored)
{
    const QByteArray stored = largeHistory(4000);
    ASSERT_TRUE(prefs->setValue(kStatsKey, stored));
    for (const bool started : {false, true}) {
        SCOPED_TRACE(started);
        prefs = openPreferences();
        {
            StatsStore stats(*prefs, clock);
            if (started)
                stats.decodeInBackground();
        }
        prefs = openPreferences();
        EXPECT_EQ(prefs->value(kStatsKey).toByteArray(), stored);
        EXPECT_FALSE(prefs->contains(kAside));
    }
}
