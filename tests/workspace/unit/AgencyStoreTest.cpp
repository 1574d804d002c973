#include "workspace/AgencyStore.h"

#include "doubles/ManualClock.h"
#include "doubles/MemoryPreferences.h"
#include "platform/FilePreferences.h"
#include "workspace/WorkspaceTestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>

#include <functional>
#include <string_view>

#include <gtest/gtest.h>

namespace wexora {
namespace {

using testing::KeptLog;

const QByteArray kGoodDraft =
    R"({"id":"6B1D2E5A-0C7F-4B8E-9A3D-2F1E0D9C8B7A","text":"第一条","mode":"reply","createdAt":700000000.5})";
const QByteArray kOtherDraft =
    R"({"id":"0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9","text":"第二条","mode":"see","createdAt":700000100,"source":"飞书"})";

// Runs the event loop until `done` holds; false when it still does not after a generous while.
bool waitUntil(const std::function<bool()>& done)
{
    const QDeadlineTimer deadline(std::chrono::seconds(60));
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

class AgencyStoreTest : public ::testing::Test {
protected:
    std::unique_ptr<AgencyStore> open() { return std::make_unique<AgencyStore>(prefs, clock, &log); }
    QJsonDocument stored(const QString& key) const { return QJsonDocument::fromJson(prefs.value(key).toByteArray()); }

    MemoryPreferences prefs;
    ManualClock clock;
    KeptLog log;
};

TEST_F(AgencyStoreTest, DraftIsStoredCompactWithUpperCaseIdAndReferenceDateSeconds)
{
    auto store = open();
    ASSERT_TRUE(store->saveDraft(QStringLiteral("  明天交初稿\n"), MomentMode::rewrite));

    const QByteArray bytes = prefs.value(AgencyStore::draftsKey()).toByteArray();
    EXPECT_FALSE(bytes.contains('\n'));
    EXPECT_FALSE(bytes.contains(' '));
    const QJsonObject draft = QJsonDocument::fromJson(bytes).array().at(0).toObject();
    EXPECT_EQ(draft.value("text").toString(), QStringLiteral("明天交初稿"));
    EXPECT_EQ(draft.value("mode").toString(), QStringLiteral("rewrite"));
    EXPECT_FALSE(draft.contains("source"));
    const QString id = draft.value("id").toString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                    .match(id)
                    .hasMatch())
        << id.toStdString();
    // 2025-03-01T09:00:00Z is this many seconds after 2001-01-01T00:00:00Z.
    EXPECT_DOUBLE_EQ(draft.value("createdAt").toDouble(), 762512400.0);

    const auto saved = log.named(QStringLiteral("draftSaved"));
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0].details.fields.value("mode"), QStringLiteral("rewrite"));
    EXPECT_EQ(saved[0].details.fields.value("len"), QStringLiteral("5"));
}

TEST_F(AgencyStoreTest, BlankDraftOrIdeaIsNeitherStoredNorLogged)
{
    auto store = open();
    const auto eventsBefore = log.events.size();
    EXPECT_FALSE(store->saveDraft(QStringLiteral(" \n\t "), MomentMode::reply));
    EXPECT_FALSE(store->saveIdea(QStringLiteral("\n")));
    EXPECT_TRUE(store->drafts().isEmpty());
    EXPECT_FALSE(prefs.contains(AgencyStore::draftsKey()));
    EXPECT_EQ(log.events.size(), eventsBefore);
}

TEST_F(AgencyStoreTest, RecentDraftsAreTheThreeNewest)
{
    auto store = open();
    for (const char* text : {"一", "二", "三", "四"})
        store->saveDraft(QString::fromUtf8(text), MomentMode::reply);
    const QList<SavedDraft> recent = store->recentDrafts();
    ASSERT_EQ(recent.size(), 3);
    EXPECT_EQ(recent[0].text, QStringLiteral("四"));
    EXPECT_EQ(recent[2].text, QStringLiteral("二"));
}

// One damaged entry costs only itself; the stored bytes survive the first write under ".unreadable".
TEST_F(AgencyStoreTest, OneDamagedDraftCostsOnlyItselfAndTheStoredBytesAreKeptAside)
{
    const QByteArray damaged =
        "[" + kGoodDraft + R"(,{"id":"x","text":"坏","mode":"shout","createdAt":"yesterday"},)" + kOtherDraft + "]";
    prefs.setValue(AgencyStore::draftsKey(), damaged);

    auto store = open();
    ASSERT_EQ(store->drafts().size(), 2);
    EXPECT_EQ(store->drafts()[0].text, QStringLiteral("第一条"));
    EXPECT_EQ(store->drafts()[1].source, QStringLiteral("飞书"));
    EXPECT_EQ(store->skippedDrafts(), 1);
    // Nothing is rewritten at start.
    EXPECT_EQ(prefs.value(AgencyStore::draftsKey()).toByteArray(), damaged);
    EXPECT_FALSE(prefs.contains(AgencyStore::unreadableKey(AgencyStore::draftsKey())));

    store->saveDraft(QStringLiteral("新的"), MomentMode::reply);
    EXPECT_EQ(prefs.value(AgencyStore::unreadableKey(AgencyStore::draftsKey())).toByteArray(), damaged);
    EXPECT_EQ(stored(AgencyStore::draftsKey()).array().size(), 3);

    // A later damaged load never replaces the first copy kept aside.
    prefs.setValue(AgencyStore::draftsKey(), QByteArray("not json"));
    auto again = open();
    EXPECT_TRUE(again->drafts().isEmpty());
    again->saveDraft(QStringLiteral("再来"), MomentMode::reply);
    EXPECT_EQ(prefs.value(AgencyStore::unreadableKey(AgencyStore::draftsKey())).toByteArray(), damaged);
}

TEST_F(AgencyStoreTest, DamagedIdeasListIsKeptAsideBeforeTheFirstWrite)
{
    prefs.setValue(AgencyStore::ideasKey(), QByteArray(R"({"not":"a list"})"));
    auto store = open();
    EXPECT_TRUE(store->ideas().isEmpty());
    store->saveIdea(QStringLiteral("周报模板"));
    EXPECT_EQ(prefs.value(AgencyStore::unreadableKey(AgencyStore::ideasKey())).toByteArray(),
              QByteArray(R"({"not":"a list"})"));
}

TEST_F(AgencyStoreTest, PreferenceIsWrittenBackAtStartWithTheStartTime)
{
    prefs.setValue(AgencyStore::voiceKey(),
                   QByteArray(R"({"enabled":true,"confirmed":true,"style":"直接","boundaries":["不道歉"]})"));
    auto store = open();
    EXPECT_TRUE(store->voice().enabled);
    EXPECT_FALSE(store->voice().updatedAt.has_value());
    const QJsonObject written = stored(AgencyStore::voiceKey()).object();
    EXPECT_DOUBLE_EQ(written.value("updatedAt").toDouble(), 762512400.0);
    EXPECT_EQ(written.value("boundaries").toArray().at(0).toString(), QStringLiteral("不道歉"));
}

TEST_F(AgencyStoreTest, UnreadablePreferenceLoadsEmptyAndIsNotOverwrittenUntilTheUserSetsOne)
{
    const QByteArray corrupt(R"({"enabled":"yes"})");
    prefs.setValue(AgencyStore::voiceKey(), corrupt);
    auto store = open();
    EXPECT_EQ(store->voice(), VoicePreference{});
    EXPECT_EQ(prefs.value(AgencyStore::voiceKey()).toByteArray(), corrupt);

    store->confirmVoice();
    EXPECT_EQ(prefs.value(AgencyStore::unreadableKey(AgencyStore::voiceKey())).toByteArray(), corrupt);
    EXPECT_TRUE(stored(AgencyStore::voiceKey()).object().value("confirmed").toBool());
    EXPECT_EQ(log.named(QStringLiteral("voiceConfirmed")).size(), 1);
}

TEST_F(AgencyStoreTest, AppearanceLoadsOnlyTheExactWordsAndIsWrittenBackNormalised)
{
    struct Case {
        QVariant stored;
        AgencyAppearance expected;
        const char* written;
    };
    const Case cases[] = {
        {QStringLiteral("light"), AgencyAppearance::light, "light"},
        {QStringLiteral("dark"), AgencyAppearance::dark, "dark"},
        {QStringLiteral("Dark"), AgencyAppearance::system, "system"},
        {QStringLiteral("sepia"), AgencyAppearance::system, "system"},
        {7, AgencyAppearance::system, "system"},
        {QVariant(), AgencyAppearance::system, "system"},
    };
    for (const Case& c : cases) {
        MemoryPreferences domain;
        if (c.stored.isValid())
            domain.setValue(AgencyStore::appearanceKey(), c.stored);
        AgencyStore store(domain, clock, &log);
        EXPECT_EQ(store.appearance(), c.expected) << c.stored.toString().toStdString();
        EXPECT_EQ(domain.value(AgencyStore::appearanceKey()).toString(), QString::fromLatin1(c.written));
    }
}

TEST_F(AgencyStoreTest, AppearanceChangeIsWrittenAndAnnouncedOnce)
{
    auto store = open();
    QList<AgencyAppearance> seen;
    QObject::connect(store.get(), &AgencyAppearanceSource::appearanceChanged,
                     [&seen](AgencyAppearance value) { seen.append(value); });
    store->setAppearance(AgencyAppearance::dark);
    store->setAppearance(AgencyAppearance::dark);
    EXPECT_EQ(seen, QList<AgencyAppearance>{AgencyAppearance::dark});
    EXPECT_EQ(prefs.value(AgencyStore::appearanceKey()).toString(), QStringLiteral("dark"));
}

TEST_F(AgencyStoreTest, DeletingAllContentKeepsAppearanceAndGuideAndLeavesEmptyArrays)
{
    auto store = open();
    store->saveDraft(QStringLiteral("稿"), MomentMode::reply);
    store->saveIdea(QStringLiteral("点子"));
    store->setAppearance(AgencyAppearance::light);
    store->setGuideHidden(true);
    store->deleteAllContent();
    EXPECT_EQ(prefs.value(AgencyStore::draftsKey()).toByteArray(), QByteArray("[]"));
    EXPECT_EQ(prefs.value(AgencyStore::ideasKey()).toByteArray(), QByteArray("[]"));
    EXPECT_EQ(store->appearance(), AgencyAppearance::light);
    EXPECT_TRUE(prefs.value(AgencyStore::guideHiddenKey()).toBool());
    EXPECT_EQ(log.named(QStringLiteral("contentDeleted")).size(), 1);
}

TEST_F(AgencyStoreTest, DeletingAnUnknownIdStillWritesAndLogs)
{
    auto store = open();
    store->saveIdea(QStringLiteral("留着"));
    prefs.removeValue(AgencyStore::ideasKey());
    store->deleteIdea(QUuid::createUuid());
    EXPECT_EQ(store->ideas().size(), 1);
    EXPECT_EQ(stored(AgencyStore::ideasKey()).array().size(), 1);
    EXPECT_EQ(log.named(QStringLiteral("ideaDeleted")).size(), 1);
}

TEST_F(AgencyStoreTest, ExportHoldsEverythingWithDatesAsNumbers)
{
    auto store = open();
    store->saveDraft(QStringLiteral("稿"), MomentMode::see);
    store->saveIdea(QStringLiteral("点子"));
    clock.advanceSeconds(10.25);
    const std::optional<QByteArray> data = store->exportData();
    ASSERT_TRUE(data.has_value());
    EXPECT_FALSE(data->contains('\n'));
    const QJsonObject root = QJsonDocument::fromJson(*data).object();
    EXPECT_DOUBLE_EQ(root.value("exportedAt").toDouble(), 762512410.25);
    EXPECT_TRUE(root.value("drafts").toArray().at(0).toObject().value("createdAt").isDouble());
    EXPECT_EQ(root.value("ideas").toArray().size(), 1);
    EXPECT_TRUE(root.value("voice").isObject());
}

TEST_F(AgencyStoreTest, ThousandsOfStoredDraftsLoadWhole)
{
    QList<SavedDraft> drafts;
    for (int i = 0; i < 3000; ++i)
        drafts.append({QUuid::createUuid(), QString::number(i), MomentMode::reply, clock.now(), std::nullopt});
    prefs.setValue(AgencyStore::draftsKey(), encodeDrafts(drafts));
    auto store = open();
    ASSERT_TRUE(waitUntil([&] { return !store->draftsLoading(); }));
    EXPECT_EQ(store->drafts().size(), 3000);
    EXPECT_EQ(store->skippedDrafts(), 0);
}

// A large stored list decodes off the main thread. What the user does meanwhile is neither lost nor replaced by
// the list when it arrives, and the stored list is not written over before it is in.
class LargeDraftListTest : public AgencyStoreTest {
protected:
    void SetUp() override
    {
        while (storedBytes.size() < AgencyStore::kBackgroundDecodeBytes) {
            for (int i = 0; i < 500; ++i)
                stored.append({QUuid::createUuid(), QStringLiteral("存稿%1").arg(stored.size()), MomentMode::reply,
                               clock.now(), std::nullopt});
            storedBytes = encodeDrafts(stored);
        }
        prefs.setValue(AgencyStore::draftsKey(), storedBytes);
    }
    QList<QString> storedTexts() const
    {
        QList<QString> texts;
        for (const SavedDraft& draft : decodeDrafts(prefs.value(AgencyStore::draftsKey()).toByteArray()).records)
            texts.append(draft.text);
        return texts;
    }
    static QList<QString> textsOf(const QList<SavedDraft>& drafts)
    {
        QList<QString> texts;
        for (const SavedDraft& draft : drafts)
            texts.append(draft.text);
        return texts;
    }

    QList<SavedDraft> stored;
    QByteArray storedBytes;
};

TEST_F(LargeDraftListTest, ChangesMadeWhileTheListDecodesAreMergedIntoItAndWritten)
{
    auto store = open();
    ASSERT_TRUE(store->draftsLoading());
    int announced = 0;
    QObject::connect(store.get(), &AgencyStore::draftsChanged, [&] { ++announced; });

    ASSERT_TRUE(store->saveDraft(QStringLiteral("刚写的"), MomentMode::see));
    store->deleteDraft(stored[1].id);
    const QUuid fresh = store->drafts().first().id;
    ASSERT_TRUE(store->saveDraft(QStringLiteral("又一条"), MomentMode::reply));
    store->deleteDraft(fresh);
    // Only what is in so far shows, and the stored list is left as it is.
    EXPECT_EQ(textsOf(store->drafts()), QList<QString>{QStringLiteral("又一条")});
    EXPECT_EQ(prefs.value(AgencyStore::draftsKey()).toByteArray(), storedBytes);

    ASSERT_TRUE(waitUntil([&] { return !store->draftsLoading(); }));
    QList<QString> expected{QStringLiteral("又一条")};
    for (int i = 0; i < stored.size(); ++i) {
        if (i != 1)
            expected.append(stored[i].text);
    }
    EXPECT_EQ(textsOf(store->drafts()), expected);
    EXPECT_EQ(storedTexts(), expected);
    EXPECT_GE(announced, 1);
    EXPECT_EQ(log.named(QStringLiteral("draftSaved")).size(), 2);

    // Reopened, it is all there.
    store.reset();
    auto again = open();
    ASSERT_TRUE(waitUntil([&] { return !again->draftsLoading(); }));
    EXPECT_EQ(textsOf(again->drafts()), expected);
}

TEST_F(LargeDraftListTest, WhatTheStoredListBecomesWhenTheStoreEndsOrIsClearedWhileItDecodes)
{
    struct Case {
        const char* name;
        std::function<void(AgencyStore&)> act;
        bool waitForTheList; // false: the store ends before the list is in, as at a quit
        QList<QString> written;
    };
    const QString kept = QStringLiteral("留下的");
    const Case cases[] = {
        {"nothing changed, ended", [](AgencyStore&) {}, false, {}},
        {"a draft saved, ended", [&](AgencyStore& store) { store.saveDraft(kept, MomentMode::reply); }, false, {kept}},
        {"everything deleted, then a draft saved",
         [&](AgencyStore& store) {
             store.deleteAllContent();
             store.saveDraft(kept, MomentMode::reply);
         },
         true,
         {kept}},
        {"everything deleted, ended", [](AgencyStore& store) { store.deleteAllContent(); }, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prefs.setValue(AgencyStore::draftsKey(), storedBytes);
        auto store = open();
        ASSERT_TRUE(store->draftsLoading());
        c.act(*store);
        if (c.waitForTheList) {
            ASSERT_TRUE(waitUntil([&] { return !store->draftsLoading(); }));
        }
        store.reset();
        QList<QString> expected = c.written;
        // An untouched list stays byte for byte; a touched one keeps the stored drafts unless they were deleted.
        if (std::string_view(c.name).starts_with("nothing")) {
            EXPECT_EQ(prefs.value(AgencyStore::draftsKey()).toByteArray(), storedBytes);
            continue;
        }
        if (!std::string_view(c.name).starts_with("everything")) {
            for (const SavedDraft& draft : stored)
                expected.append(draft.text);
        }
        EXPECT_EQ(storedTexts(), expected);
    }
}

TEST_F(LargeDraftListTest, TheExportWaitsForTheWholeList)
{
    auto store = open();
    ASSERT_TRUE(store->draftsLoading());
    store->saveDraft(QStringLiteral("最新"), MomentMode::reply);
    const std::optional<QByteArray> data = store->exportData();
    ASSERT_TRUE(data);
    const QJsonArray drafts = QJsonDocument::fromJson(*data).object().value("drafts").toArray();
    ASSERT_EQ(drafts.size(), stored.size() + 1);
    EXPECT_EQ(drafts.first().toObject().value("text").toString(), QStringLiteral("最新"));
    EXPECT_FALSE(store->draftsLoading());
}

TEST_F(LargeDraftListTest, ADamagedLargeListIsLoggedAndKeptAsideBeforeTheFirstWrite)
{
    QByteArray damaged = storedBytes;
    damaged.insert(1, R"({"id":"x","text":"坏","mode":"shout","createdAt":"yesterday"},)");
    prefs.setValue(AgencyStore::draftsKey(), damaged);
    auto store = open();
    ASSERT_TRUE(store->draftsLoading());
    store->saveDraft(QStringLiteral("新的"), MomentMode::reply);
    EXPECT_FALSE(prefs.contains(AgencyStore::unreadableKey(AgencyStore::draftsKey())));

    ASSERT_TRUE(waitUntil([&] { return !store->draftsLoading(); }));
    EXPECT_EQ(store->skippedDrafts(), 1);
    EXPECT_EQ(store->drafts().size(), stored.size() + 1);
    EXPECT_EQ(prefs.value(AgencyStore::unreadableKey(AgencyStore::draftsKey())).toByteArray(), damaged);
    EXPECT_EQ(storedTexts().size(), stored.size() + 1);
    const auto logged = log.named(QStringLiteral("storedValueDamaged"));
    ASSERT_EQ(logged.size(), 1);
    EXPECT_EQ(logged[0].details.fields.value("skipped"), QStringLiteral("1"));
}

// From a preferences file a large list is not even decoded from the file's text on the thread that opens the store:
// the worker reads it from the preferences. A store that ends first leaves it as it was; the damage the worker
// finds is kept as the stored bytes.
TEST_F(LargeDraftListTest, AListThePreferencesHaveNotDecodedIsReadOnTheWorker)
{
    QTemporaryDir dir;
    const QString domain = QStringLiteral("app.test");
    QByteArray damaged = storedBytes;
    damaged.insert(1, R"({"id":"x","text":"坏","mode":"shout","createdAt":"yesterday"},)");
    ASSERT_TRUE(FilePreferences(dir.path(), domain, domain).setValue(AgencyStore::draftsKey(), damaged));
    {
        FilePreferences file(dir.path(), domain, domain);
        ASSERT_TRUE(file.isUndecoded(AgencyStore::draftsKey()));
        AgencyStore ended(file, clock, &log);
    }
    FilePreferences file(dir.path(), domain, domain);
    ASSERT_TRUE(file.isUndecoded(AgencyStore::draftsKey()));
    auto store = std::make_unique<AgencyStore>(file, clock, &log);
    ASSERT_TRUE(store->draftsLoading());
    ASSERT_TRUE(store->saveDraft(QStringLiteral("新的"), MomentMode::reply));
    ASSERT_TRUE(waitUntil([&] { return !store->draftsLoading(); }));
    EXPECT_EQ(store->skippedDrafts(), 1);
    EXPECT_EQ(store->drafts().size(), stored.size() + 1);
    EXPECT_EQ(file.value(AgencyStore::unreadableKey(AgencyStore::draftsKey())).toByteArray(), damaged);
    store.reset();
    const FilePreferences reopened(dir.path(), domain, domain);
    const auto saved = decodeDrafts(reopened.value(AgencyStore::draftsKey()).toByteArray());
    ASSERT_EQ(saved.records.size(), stored.size() + 1);
    EXPECT_EQ(saved.records.first().text, QStringLiteral("新的"));
}

} // namespace
} // namespace wexora
