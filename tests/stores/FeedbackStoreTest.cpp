#include "stores/FeedbackStore.h"
#include "doubles/ManualClock.h"

#include "platform/AppPaths.h"
#include "platform/Clock.h"
#include "platform/FilePreferences.h"
#include "platform/SystemLog.h"
#include "stores/EventLogger.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

using namespace wexora;

namespace {

const QString kKey = QStringLiteral("shield.feedback.v1");

QByteArray entryJson(const char* reason, const char* extra = "")
{
    return QByteArray(R"({"at":"2025-03-01T09:00:00Z","reason":")") + reason + R"(","fingerprint":"0123456789abcdef")" +
           extra + "}";
}

class FeedbackStoreTest : public ::testing::Test {
protected:
    std::unique_ptr<FilePreferences> preferences()
    {
        return std::make_unique<FilePreferences>(dir.filePath(QStringLiteral("config")), QStringLiteral("test"),
                                                 QStringLiteral("app.wexora.Wexora"));
    }

    TempDir dir;
};

TEST_F(FeedbackStoreTest, NoStoredValueGivesNoEntries)
{
    auto prefs = preferences();
    FeedbackStore store(*prefs);
    EXPECT_TRUE(store.entries().isEmpty());
    EXPECT_FALSE(prefs->contains(kKey));
}

TEST_F(FeedbackStoreTest, ReadsEntriesInStoredOrderAcrossARestart)
{
    {
        auto prefs = preferences();
        ASSERT_TRUE(
            prefs->setValue(kKey, QByteArray("[") + entryJson("tooSoft") + "," +
                                      entryJson("missedInfo", R"(,"original":"你到底改不改","rewritten":null)") + "]"));
    }
    auto prefs = preferences(); // a new process over the same file
    FeedbackStore store(*prefs);
    ASSERT_EQ(store.entries().size(), 2);
    const FeedbackStore::Entry& first = store.entries().at(0);
    EXPECT_EQ(first.reason, FeedbackStore::Reason::tooSoft);
    EXPECT_EQ(first.at, QDateTime::fromString(QStringLiteral("2025-03-01T09:00:00Z"), Qt::ISODate));
    EXPECT_EQ(first.fingerprint, QStringLiteral("0123456789abcdef"));
    EXPECT_FALSE(first.original);
    EXPECT_FALSE(first.rewritten);
    // Exported with exactly the three keys it has.
    EXPECT_EQ(first.toJson().keys(),
              (QStringList{QStringLiteral("at"), QStringLiteral("fingerprint"), QStringLiteral("reason")}));
    EXPECT_EQ(store.entries().at(1).reason, FeedbackStore::Reason::missedInfo);
    EXPECT_EQ(store.entries().at(1).original, QStringLiteral("你到底改不改"));
}

TEST_F(FeedbackStoreTest, EntryDecodingIsStrict)
{
    struct Case {
        QByteArray json;
        bool decodes;
    };
    const Case cases[] = {
        {entryJson("unnecessary"), true},
        {entryJson("meaningChanged", R"(,"extra":1)"), true},
        {entryJson("tooHarsh"), false},
        {entryJson("tooSoft", R"(,"original":42)"), false},
        {R"({"reason":"tooSoft","fingerprint":"ab"})", false},
        {R"({"at":"2025-03-01T09:00:00Z","fingerprint":"ab"})", false},
        {R"({"at":"2025-03-01T09:00:00Z","reason":"tooSoft"})", false},
        {R"({"at":"2025-03-01T09:00:00.5Z","reason":"tooSoft","fingerprint":"ab"})", false},
        {R"({"at":"2025-03-01 09:00:00","reason":"tooSoft","fingerprint":"ab"})", false},
        {R"({"at":12345,"reason":"tooSoft","fingerprint":"ab"})", false},
        {R"({"at":"2025-03-01T09:00:00Z","reason":"tooSoft","fingerprint":7})", false},
        {R"("tooSoft")", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json.toStdString());
        const QJsonArray array = QJsonDocument::fromJson("[" + c.json + "]").array();
        ASSERT_EQ(array.size(), 1);
        EXPECT_EQ(FeedbackStore::Entry::fromJson(array.at(0)).has_value(), c.decodes);
    }
}

// One damaged entry costs only itself, is logged by count, and nothing of its content reaches the log.
TEST_F(FeedbackStoreTest, ABadEntryDoesNotDiscardTheOthers)
{
    FixedAppPaths paths(dir.path());
    CapturingSystemLog systemLog;
    ManualClock clock;
    EventLogger logger(paths, systemLog, clock);

    auto prefs = preferences();
    const QByteArray stored = "[" + entryJson("tooSoft", R"(,"original":"老板说的原话")") + "," +
                              entryJson("tooHarsh", R"(,"original":"坏掉的那条原话")") + "]";
    ASSERT_TRUE(prefs->setValue(kKey, stored));
    FeedbackStore store(*prefs, &logger);
    ASSERT_EQ(store.entries().size(), 1);
    EXPECT_EQ(store.entries().at(0).original, QStringLiteral("老板说的原话"));
    EXPECT_EQ(store.skippedEntries(), 1);
    EXPECT_EQ(prefs->value(kKey).toByteArray(), stored); // nothing is written back

    logger.flush();
    QFile file(logger.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(log.contains(QStringLiteral("storedValueDamaged")));
    EXPECT_TRUE(log.contains(QStringLiteral("\"skipped\":\"1\"")));
    EXPECT_FALSE(log.contains(QStringLiteral("原话")));
}

TEST_F(FeedbackStoreTest, AValueThatIsNoArrayGivesNoEntries)
{
    for (const QVariant& stored :
         {QVariant(QByteArray("{}")), QVariant(QByteArray("[oops")), QVariant(QStringLiteral("[]"))}) {
        auto prefs = preferences();
        ASSERT_TRUE(prefs->setValue(kKey, stored));
        FeedbackStore store(*prefs);
        EXPECT_TRUE(store.entries().isEmpty());
    }
}

TEST_F(FeedbackStoreTest, EraseRemovesTheKeyEvenWhenItDidNotDecode)
{
    auto prefs = preferences();
    ASSERT_TRUE(prefs->setValue(kKey, QByteArray("[") + entryJson("tooSoft") + ",{}]"));
    ASSERT_TRUE(prefs->setValue(kKey + QStringLiteral(".unreadable"), QByteArray("[{}]")));
    FeedbackStore store(*prefs);
    ASSERT_EQ(store.entries().size(), 1);
    store.eraseAll();
    EXPECT_TRUE(store.entries().isEmpty());
    EXPECT_FALSE(prefs->contains(kKey));
    EXPECT_FALSE(prefs->contains(kKey + QStringLiteral(".unreadable")));
    EXPECT_FALSE(preferences()->contains(kKey));
}

} // namespace
