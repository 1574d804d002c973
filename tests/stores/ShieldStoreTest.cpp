#include "stores/ShieldStore.h"
#include "doubles/ManualClock.h"

#include "SecretStoreCalls.h"
#include "doubles/MemoryKeychain.h"
#include "engine/MessageFingerprint.h"
#include "platform/AppPaths.h"
#include "platform/Clock.h"
#include "platform/FilePreferences.h"
#include "platform/Preferences.h"
#include "platform/SystemLog.h"
#include "stores/EventLogger.h"
#include "stores/InMemorySecretStore.h"
#include "stores/JudgmentStore.h"
#include "stores/KeychainSecretStore.h"
#include "stores/StatsStore.h"
#include "support/KeychainCalls.h"
#include "support/LoggedEvents.h"
#include "support/RunTask.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace wexora;
using namespace wexora::secretStoreCalls;

namespace {

const QString kStandard = QStringLiteral("app.wexora.Wexora");
const QString kShieldSecret = QStringLiteral("q9mJ0b6m3Yx6wqvKqT2b1b1g8rXJk0t0e0tq5JzUq2k=");

StoredJudgment judgment()
{
    StoredJudgment j;
    j.thorny = true;
    j.tags = {ToneTag::urging};
    j.light = QStringLiteral("麻烦尽快处理");
    return j;
}

// Counts the emissions of one signal.
class SignalCount {
public:
    template <typename Signal>
    SignalCount(const ShieldStore* store, Signal signal)
    {
        QObject::connect(store, signal, &m_context, [this] { ++m_count; });
    }
    int count() const { return m_count; }

private:
    QObject m_context;
    int m_count = 0;
};

// Passes everything to the preferences it wraps and counts the writes of each key.
class WriteCountingPreferences final : public Preferences {
public:
    explicit WriteCountingPreferences(Preferences& inner) : m_inner(inner) {}

    int writes(const QString& key) const { return m_writes.value(key); }

    QString domainName() const override { return m_inner.domainName(); }
    bool isStandard() const override { return m_inner.isStandard(); }
    QVariant value(const QString& key) const override { return m_inner.value(key); }
    bool setValue(const QString& key, const QVariant& value) override
    {
        ++m_writes[key];
        return m_inner.setValue(key, value);
    }
    void removeValue(const QString& key) override
    {
        ++m_writes[key];
        m_inner.removeValue(key);
    }
    QVariantMap dictionary() const override { return m_inner.dictionary(); }
    std::optional<QVariantMap> persistentDomain(const QString& name) const override
    {
        return m_inner.persistentDomain(name);
    }
    bool setPersistentDomain(const QString& name, const QVariantMap& contents) override
    {
        return m_inner.setPersistentDomain(name, contents);
    }

private:
    Preferences& m_inner;
    QHash<QString, int> m_writes;
};

class ShieldStoreTest : public ::testing::Test {
protected:
    // A new "process": fresh preferences object over the same files.
    std::unique_ptr<FilePreferences> preferences(bool standard = true)
    {
        return std::make_unique<FilePreferences>(dir.filePath(QStringLiteral("config")),
                                                 standard ? kStandard : QStringLiteral("scratch"), kStandard);
    }
    std::unique_ptr<ShieldStore> makeStore(Preferences& prefs, std::shared_ptr<SecretStore> secrets = nullptr,
                                           EventLogger* log = nullptr)
    {
        return std::make_unique<ShieldStore>(prefs, std::move(secrets),
                                             QSet<ChatSource>{ChatSource::wecom, ChatSource::dingtalk},
                                             ShieldStore::Environment{&keychain, &paths, &clock, log});
    }
    QString judgmentFolder() const { return paths.applicationSupport(); }

    TempDir dir;
    FixedAppPaths paths{dir.path()};
    ManualClock clock;
    MemoryKeychain keychain;
};

TEST_F(ShieldStoreTest, AFreshStoreHasDefaultsAndWritesNothing)
{
    auto prefs = preferences();
    auto store = makeStore(*prefs);
    EXPECT_EQ(store->settings(), ShieldSettings());
    EXPECT_TRUE(store->chats().isEmpty());
    EXPECT_TRUE(store->feedback().entries().isEmpty());
    EXPECT_FALSE(store->costumeSuggestion());
    EXPECT_TRUE(prefs->dictionary().isEmpty());
    EXPECT_EQ(store->judgmentFilePath(), judgmentFolder() + QStringLiteral("/judgments.bin"));
}

TEST_F(ShieldStoreTest, SettingsAndChatsSurviveARestart)
{
    {
        auto prefs = preferences();
        auto store = makeStore(*prefs);
        SignalCount settingsSpy(store.get(), &ShieldStore::settingsChanged);
        store->updateSettings([](ShieldSettings& s) {
            s.level = SoftenLevel::points;
            s.llmModel = QStringLiteral("模型-1");
        });
        EXPECT_EQ(settingsSpy.count(), 1);
        EXPECT_EQ(store->addChat(QStringLiteral("项目群"), ProtectedChat::Kind::group, ChatSource::wecom),
                  ShieldStore::AddChatOutcome::added);
        EXPECT_EQ(store->addChat(QStringLiteral("老板"), ProtectedChat::Kind::direct, ChatSource::dingtalk),
                  ShieldStore::AddChatOutcome::added);
    }
    auto prefs = preferences();
    auto store = makeStore(*prefs);
    EXPECT_EQ(store->settings().level, SoftenLevel::points);
    EXPECT_EQ(store->settings().llmModel, QStringLiteral("模型-1"));
    ASSERT_EQ(store->chats().size(), 2);
    EXPECT_EQ(store->chats().at(0).title, QStringLiteral("项目群"));
    EXPECT_EQ(store->chats().at(0).level, SoftenLevel::points);
    EXPECT_EQ(store->chats().at(1).source, ChatSource::dingtalk);
}

TEST_F(ShieldStoreTest, ChatsWithoutALevelGetTheSettingsLevelAndAreWrittenBack)
{
    auto prefs = preferences();
    ShieldSettings settings;
    settings.level = SoftenLevel::light;
    ASSERT_TRUE(prefs->setValue(ShieldStore::settingsKey(), settings.encode()));
    const QByteArray withoutLevels =
        R"([{"title":"A","kind":"group","members":[],"notificationsSecured":false,"addedAt":"2025-01-01T00:00:00Z","source":"wecom","pauseWhilePresenting":false}])";
    ASSERT_TRUE(prefs->setValue(ShieldStore::chatsKey(), withoutLevels));

    auto store = makeStore(*prefs);
    ASSERT_EQ(store->chats().size(), 1);
    EXPECT_EQ(store->chats().at(0).level, SoftenLevel::light);
    const auto rewritten = ProtectedChat::decodeList(prefs->value(ShieldStore::chatsKey()).toByteArray(), clock.now());
    ASSERT_EQ(rewritten.chats.size(), 1);
    EXPECT_EQ(rewritten.chats.at(0).level, SoftenLevel::light);

    // A list where every chat has its level is left as it was stored.
    const QByteArray withLevels = "[ " + ProtectedChat::encodeList(store->chats()).mid(1);
    ASSERT_TRUE(prefs->setValue(ShieldStore::chatsKey(), withLevels));
    auto again = makeStore(*prefs);
    EXPECT_EQ(prefs->value(ShieldStore::chatsKey()).toByteArray(), withLevels);
}

TEST_F(ShieldStoreTest, AddChat)
{
    auto prefs = preferences();
    WriteCountingPreferences counted(*prefs);
    auto store = makeStore(counted);
    SignalCount chatsSpy(store.get(), &ShieldStore::chatsChanged);
    SignalCount changedSpy(store.get(), &ShieldStore::changed);

    EXPECT_EQ(store->addChat(QStringLiteral("  项目群 \n"), ProtectedChat::Kind::group, ChatSource::wecom),
              ShieldStore::AddChatOutcome::added);
    ASSERT_EQ(store->chats().size(), 1);
    const ProtectedChat& chat = store->chats().at(0);
    EXPECT_EQ(chat.title, QStringLiteral("项目群"));
    EXPECT_EQ(chat.kind, ProtectedChat::Kind::group);
    EXPECT_EQ(chat.level, ShieldSettings().level);
    EXPECT_EQ(chat.addedAt, clock.now());
    EXPECT_TRUE(chat.members.isEmpty());
    EXPECT_TRUE(store->isProtected(QStringLiteral("项目群"), ChatSource::wecom));
    EXPECT_FALSE(store->isProtected(QStringLiteral("项目群"), ChatSource::dingtalk));
    // One write and one announcement per added chat.
    EXPECT_EQ(chatsSpy.count(), 1);
    EXPECT_EQ(changedSpy.count(), 1);
    EXPECT_EQ(counted.writes(ShieldStore::chatsKey()), 1);

    struct Case {
        QString title;
        ChatSource source;
        ShieldStore::AddChatOutcome outcome;
    };
    const Case cases[] = {
        {QStringLiteral("项目群"), ChatSource::wecom, ShieldStore::AddChatOutcome::unchanged},
        {QStringLiteral(" \u3000\t"), ChatSource::wecom, ShieldStore::AddChatOutcome::unchanged},
        {QStringLiteral("飞书群"), ChatSource::feishu, ShieldStore::AddChatOutcome::refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        EXPECT_EQ(store->addChat(c.title, ProtectedChat::Kind::group, c.source), c.outcome);
    }
    EXPECT_EQ(store->chats().size(), 1);
    EXPECT_EQ(chatsSpy.count(), 1);
    EXPECT_EQ(changedSpy.count(), 1);
    EXPECT_EQ(counted.writes(ShieldStore::chatsKey()), 1);
    EXPECT_EQ(ProtectedChat::decodeList(prefs->value(ShieldStore::chatsKey()).toByteArray(), clock.now()).chats,
              store->chats());
}

TEST_F(ShieldStoreTest, AFeishuChatInTheListIsNeverProtected)
{
    ProtectedChat feishu;
    feishu.title = QStringLiteral("飞书群");
    feishu.source = ChatSource::feishu;
    feishu.level = SoftenLevel::mid;
    feishu.addedAt = clock.now();
    auto prefs = preferences();
    ASSERT_TRUE(prefs->setValue(ShieldStore::chatsKey(), ProtectedChat::encodeList({feishu})));
    auto store = makeStore(*prefs);
    EXPECT_EQ(store->chats().size(), 1);
    EXPECT_TRUE(store->shieldedChats().isEmpty());
    EXPECT_FALSE(store->isProtected(QStringLiteral("飞书群"), ChatSource::feishu));

    // Removing works whatever the source.
    store->removeChat(QStringLiteral(" 飞书群 "), ChatSource::feishu);
    EXPECT_TRUE(store->chats().isEmpty());
}

TEST_F(ShieldStoreTest, RemoveChatWritesEvenWhenNothingMatched)
{
    auto prefs = preferences();
    {
        auto store = makeStore(*prefs);
        store->addChat(QStringLiteral("A"), ProtectedChat::Kind::group, ChatSource::wecom);
    }
    const QByteArray spaced = "[ " + prefs->value(ShieldStore::chatsKey()).toByteArray().mid(1);
    ASSERT_TRUE(prefs->setValue(ShieldStore::chatsKey(), spaced));
    auto store = makeStore(*prefs);
    SignalCount chatsSpy(store.get(), &ShieldStore::chatsChanged);
    store->removeChat(QStringLiteral("不存在"), ChatSource::wecom);
    EXPECT_EQ(chatsSpy.count(), 1);
    EXPECT_EQ(store->chats().size(), 1);
    EXPECT_EQ(prefs->value(ShieldStore::chatsKey()).toByteArray(), ProtectedChat::encodeList(store->chats()));
}

TEST_F(ShieldStoreTest, UpdateChatReplacesByIdOnly)
{
    auto prefs = preferences();
    auto store = makeStore(*prefs);
    store->addChat(QStringLiteral("A"), ProtectedChat::Kind::group, ChatSource::wecom);
    store->addChat(QStringLiteral("B"), ProtectedChat::Kind::group, ChatSource::wecom);
    SignalCount chatsSpy(store.get(), &ShieldStore::chatsChanged);

    ProtectedChat changed = store->chats().at(0);
    changed.level = SoftenLevel::points;
    changed.members = {QStringLiteral("张三")};
    store->updateChat(changed);
    EXPECT_EQ(chatsSpy.count(), 1);
    EXPECT_EQ(store->chats().at(0), changed);
    EXPECT_EQ(store->chats().at(1).title, QStringLiteral("B"));

    ProtectedChat renamed = changed;
    renamed.title = QStringLiteral("A2");
    store->updateChat(renamed);
    EXPECT_EQ(chatsSpy.count(), 1);
    EXPECT_EQ(store->chats().at(0).title, QStringLiteral("A"));
}

// Ids are texts: a title stored decomposed is the same chat as the composed one a window hands back.
TEST_F(ShieldStoreTest, UpdateChatComparesIdsByCanonicalEquivalence)
{
    auto prefs = preferences();
    auto store = makeStore(*prefs);
    store->addChat(QStringLiteral("Cafe\u0301"), ProtectedChat::Kind::group, ChatSource::wecom);
    store->addChat(QStringLiteral("B"), ProtectedChat::Kind::group, ChatSource::wecom);

    ProtectedChat changed = store->chats().at(0);
    changed.title = QStringLiteral("Caf\u00e9");
    changed.level = SoftenLevel::light;
    store->updateChat(changed);
    ASSERT_EQ(store->chats().size(), 2);
    EXPECT_EQ(store->chats().at(0).level, SoftenLevel::light);
    EXPECT_EQ(store->chats().at(1).title, QStringLiteral("B"));
    const auto stored =
        ProtectedChat::decodeList(preferences()->value(ShieldStore::chatsKey()).toByteArray(), clock.now());
    ASSERT_EQ(stored.chats.size(), 2);
    EXPECT_EQ(stored.chats.at(0).level, SoftenLevel::light);
}

TEST_F(ShieldStoreTest, LlmIsActiveOnlyWhenEnabledAndConsented)
{
    auto prefs = preferences(false);
    auto store = makeStore(*prefs);
    struct Case {
        bool enabled;
        bool consented;
        bool active;
    };
    for (const Case c : {Case{true, true, true}, Case{true, false, false}, Case{false, true, false}}) {
        store->updateSettings([&](ShieldSettings& s) {
            s.llmEnabled = c.enabled;
            s.llmConsentAt = c.consented ? std::optional<QDateTime>(clock.now()) : std::nullopt;
        });
        EXPECT_EQ(store->llmActive(), c.active);
    }
}

TEST_F(ShieldStoreTest, JudgmentCountFollowsTheActiveCache)
{
    auto prefs = preferences();
    auto store = makeStore(*prefs);
    EXPECT_EQ(store->judgmentCount(), 0);

    auto cache = store->makeJudgmentStore(QStringLiteral("user-1"), kShieldSecret);
    EXPECT_EQ(cache->filePath(), judgmentFolder() + QStringLiteral("/judgments-") +
                                     messageFingerprint(QStringLiteral("user-1")) + QStringLiteral(".bin"));
    for (int i = 0; i < 5; ++i) {
        cache->store(judgment(), QStringLiteral("消息 %1").arg(i));
    }
    EXPECT_EQ(store->judgmentCount(), 5);
    cache->flush();
    ASSERT_TRUE(QFile::exists(cache->filePath()));
    ASSERT_TRUE(QDir().mkpath(judgmentFolder()));
    QFile base(store->judgmentFilePath());
    ASSERT_TRUE(base.open(QIODevice::WriteOnly));
    base.close();

    SignalCount changedSpy(store.get(), &ShieldStore::changed);
    store->clearJudgments();
    EXPECT_EQ(changedSpy.count(), 1);
    EXPECT_EQ(store->judgmentCount(), 0);
    EXPECT_EQ(cache->count(), 0);
    EXPECT_FALSE(QFile::exists(cache->filePath()));
    EXPECT_FALSE(QFile::exists(store->judgmentFilePath()));

    cache.reset(); // the engine let go
    EXPECT_EQ(store->judgmentCount(), 0);
}

// A cache made for an earlier account that is still held, with a write under way, must not bring its
// entries back after the user cleared them.
TEST_F(ShieldStoreTest, ClearingReachesEveryLiveCache)
{
    auto prefs = preferences();
    auto store = makeStore(*prefs);
    auto older = store->makeJudgmentStore(QStringLiteral("user-1"), kShieldSecret);
    auto newer = store->makeJudgmentStore(QStringLiteral("user-2"), kShieldSecret);
    older->store(judgment(), QStringLiteral("旧账号的消息"));
    newer->store(judgment(), QStringLiteral("新账号的消息"));
    const auto inFlight = older->snapshot();

    store->clearJudgments();
    EXPECT_EQ(older->count(), 0);
    EXPECT_EQ(newer->count(), 0);
    EXPECT_FALSE(older->writeNow(inFlight));
    older->flush();
    newer->flush();
    EXPECT_FALSE(QFile::exists(older->filePath()));
    EXPECT_FALSE(QFile::exists(newer->filePath()));
}

TEST_F(ShieldStoreTest, AScratchDomainUsesNeitherKeyringNorFiles)
{
    auto prefs = preferences(false);
    auto store = makeStore(*prefs);
    EXPECT_NE(dynamic_cast<InMemorySecretStore*>(&store->secrets()), nullptr);
    EXPECT_TRUE(store->judgmentFilePath().isEmpty());
    auto cache = store->makeJudgmentStore(QStringLiteral("user-1"), kShieldSecret);
    EXPECT_TRUE(cache->filePath().isEmpty());
    cache->store(judgment(), QStringLiteral("消息"));
    cache->flush();
    EXPECT_EQ(store->judgmentCount(), 1);
    EXPECT_FALSE(QDir(judgmentFolder()).exists());
    ASSERT_TRUE(set(store->secrets(), QStringLiteral("x"), QStringLiteral("account.state")));
    EXPECT_EQ(keychain.itemCount(), 0);
}

TEST_F(ShieldStoreTest, TheStandardDomainKeepsSecretsInTheKeyring)
{
    auto prefs = preferences();
    auto store = makeStore(*prefs);
    ASSERT_TRUE(set(store->secrets(), QStringLiteral("vault"), QStringLiteral("account.state")));
    EXPECT_EQ(keychainCalls::read(keychain, QStringLiteral("ai.torvix.Quendlewarrow"), QStringLiteral("account.state"))
                  .value()
                  .data,
              QByteArray("vault"));
}

TEST_F(ShieldStoreTest, EraseAllRemovesTheStoresDataAndNothingElse)
{
    auto prefs = preferences();
    ASSERT_TRUE(
        prefs->setValue(QStringLiteral("shield.feedback.v1"),
                        QByteArray(R"([{"at":"2025-03-01T09:00:00Z","reason":"tooSoft","fingerprint":"ab"}])")));
    ASSERT_TRUE(prefs->setValue(QStringLiteral("agency.lastPage"), QStringLiteral("moments")));
    ASSERT_TRUE(prefs->setValue(QStringLiteral("account.requiredVersion"), QStringLiteral("2.0")));
    auto secrets = std::make_shared<InMemorySecretStore>();
    ASSERT_TRUE(set(*secrets, QStringLiteral("sk-test"), QStringLiteral("llm.apiKey")));
    ASSERT_TRUE(set(*secrets, QStringLiteral("{}"), QStringLiteral("account.state")));

    auto store = makeStore(*prefs, secrets);
    ASSERT_EQ(store->feedback().entries().size(), 1);
    store->updateSettings([](ShieldSettings& s) { s.onboardingDone = true; });
    store->addChat(QStringLiteral("项目群"), ProtectedChat::Kind::group, ChatSource::wecom);
    store->stats().recordRantSent();
    auto cache = store->makeJudgmentStore(QStringLiteral("user-1"), kShieldSecret);
    cache->store(judgment(), QStringLiteral("消息"));
    cache->flush();
    for (const char* name : {"judgments.bin", "judgments-0000000000000000.bin", "judgments-old.tmp", "other.txt"}) {
        QFile file(judgmentFolder() + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    // Copies of the preferences beside their file: an interrupted write's staged file, an unreadable file kept.
    const QString config = dir.filePath(QStringLiteral("config"));
    const QString domainFile = QStringLiteral("app.wexora.Wexora.json");
    for (const QString& name :
         {domainFile + QStringLiteral(".tmp-Ab12Cd"), domainFile + QStringLiteral(".corrupt-20250101T000000Z")}) {
        QFile file(config + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"values":{"shield.protectedChats.v1":{"string":"项目群"}},"version":1})");
    }

    SignalCount settingsSpy(store.get(), &ShieldStore::settingsChanged);
    SignalCount chatsSpy(store.get(), &ShieldStore::chatsChanged);
    ASSERT_TRUE(runTask(store->eraseAll()));
    EXPECT_EQ(QDir(config).entryList(QDir::Files | QDir::Hidden), QStringList{domainFile});

    EXPECT_EQ(settingsSpy.count(), 1);
    EXPECT_EQ(chatsSpy.count(), 1);
    EXPECT_EQ(store->settings(), ShieldSettings());
    EXPECT_TRUE(store->chats().isEmpty());
    EXPECT_TRUE(store->feedback().entries().isEmpty());
    EXPECT_EQ(store->judgmentCount(), 0);

    auto reread = preferences(); // what is on disk
    EXPECT_EQ(ShieldSettings::decode(reread->value(ShieldStore::settingsKey()).toByteArray()), ShieldSettings());
    EXPECT_EQ(reread->value(ShieldStore::chatsKey()).toByteArray(), QByteArray("[]"));
    EXPECT_EQ(reread->value(StatsStore::preferenceKey()).toByteArray(), QByteArray("{}"));
    EXPECT_FALSE(reread->contains(QStringLiteral("shield.feedback.v1")));
    EXPECT_EQ(reread->value(QStringLiteral("agency.lastPage")).toString(), QStringLiteral("moments"));
    EXPECT_EQ(reread->value(QStringLiteral("account.requiredVersion")).toString(), QStringLiteral("2.0"));

    EXPECT_EQ(QDir(judgmentFolder()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("other.txt")});
    EXPECT_EQ(get(*secrets, QStringLiteral("llm.apiKey")).value(), std::nullopt);
    EXPECT_EQ(get(*secrets, QStringLiteral("account.state")).value(), std::optional<QString>(QStringLiteral("{}")));
}

// The keyring may be slow to answer: everything else is erased before eraseAll returns, and its task ends
// once the key is gone.
TEST_F(ShieldStoreTest, EraseAllErasesAtOnceAndEndsWhenTheKeyringHasAnswered)
{
    auto prefs = preferences();
    auto store = makeStore(*prefs);
    ASSERT_TRUE(set(store->secrets(), QStringLiteral("sk-test"), ShieldStore::apiKeySecretName()));
    store->addChat(QStringLiteral("项目群"), ProtectedChat::Kind::group, ChatSource::wecom);
    ASSERT_EQ(store->chats().size(), 1);

    keychain.holdAnswers();
    auto erasing = store->eraseAll();
    EXPECT_TRUE(store->chats().isEmpty());
    EXPECT_EQ(store->settings(), ShieldSettings());
    EXPECT_FALSE(erasing.isReady());
    EXPECT_EQ(keychain.itemCount(), 1);

    keychain.releaseAnswers();
    ASSERT_TRUE(runTask(std::move(erasing)));
    EXPECT_EQ(keychain.itemCount(), 0);
}

TEST_F(ShieldStoreTest, ExportOfAFreshStore)
{
    auto prefs = preferences();
    auto store = makeStore(*prefs);
    const QByteArray bytes =
        store->exportBundle(QDateTime::fromString(QStringLiteral("2025-03-01T09:30:15.250Z"), Qt::ISODate));
    EXPECT_TRUE(bytes.contains('\n')); // pretty-printed
    const QJsonObject bundle = QJsonDocument::fromJson(bytes).object();
    EXPECT_EQ(bundle.keys(),
              (QStringList{QStringLiteral("chats"), QStringLiteral("exportedAt"), QStringLiteral("feedback"),
                           QStringLiteral("settings"), QStringLiteral("stats")}));
    // In that order in the text too.
    EXPECT_LT(bytes.indexOf("\"chats\""), bytes.indexOf("\"exportedAt\""));
    EXPECT_LT(bytes.indexOf("\"feedback\""), bytes.indexOf("\"settings\""));
    EXPECT_LT(bytes.indexOf("\"settings\""), bytes.indexOf("\"stats\""));
    EXPECT_EQ(bundle.value(QStringLiteral("exportedAt")).toString(), QStringLiteral("2025-03-01T09:30:15Z"));
    EXPECT_EQ(bundle.value(QStringLiteral("chats")).toArray(), QJsonArray());
    EXPECT_EQ(bundle.value(QStringLiteral("stats")).toArray(), QJsonArray());
    EXPECT_EQ(bundle.value(QStringLiteral("feedback")).toArray(), QJsonArray());
    EXPECT_EQ(ShieldSettings::fromJson(bundle.value(QStringLiteral("settings"))), ShieldSettings());

    // Keys are sorted inside the nested objects too.
    const QByteArray settingsText = bytes.mid(bytes.indexOf("\"settings\""));
    qsizetype previous = -1;
    for (const char* key : {"\"autoFoldMinutes\"", "\"coolCheck\"", "\"level\"", "\"llmEnabled\"", "\"onboardingIMs\"",
                            "\"skin\"", "\"undoSeconds\"", "\"wexoraSpeaks\""}) {
        const qsizetype at = settingsText.indexOf(key);
        EXPECT_GT(at, previous) << key;
        previous = at;
    }
}

TEST_F(ShieldStoreTest, ExportHoldsEveryChatTheStatsAndTheFeedback)
{
    auto prefs = preferences();
    ASSERT_TRUE(
        prefs->setValue(QStringLiteral("shield.feedback.v1"),
                        QByteArray(R"([{"at":"2025-03-01T09:00:00Z","reason":"tooSoft","fingerprint":"ab"}])")));
    auto store = makeStore(*prefs);
    store->addChat(QStringLiteral("项目群"), ProtectedChat::Kind::group, ChatSource::wecom);
    ProtectedChat feishu;
    feishu.title = QStringLiteral("飞书群");
    feishu.source = ChatSource::feishu;
    feishu.addedAt = clock.now();
    feishu.level = SoftenLevel::mid;
    QList<ProtectedChat> all = store->chats();
    all.append(feishu);
    store->setChats(all);
    store->stats().recordRantSent();

    const QJsonObject bundle = QJsonDocument::fromJson(store->exportBundle(clock.now())).object();
    const QJsonArray chats = bundle.value(QStringLiteral("chats")).toArray();
    ASSERT_EQ(chats.size(), 2); // all stored chats, not only the shielded ones
    EXPECT_EQ(chats.at(1).toObject().value(QStringLiteral("title")).toString(), QStringLiteral("飞书群"));
    const QJsonArray stats = bundle.value(QStringLiteral("stats")).toArray();
    ASSERT_EQ(stats.size(), 1);
    EXPECT_EQ(stats.at(0).toObject().value(QStringLiteral("rantsSent")).toInt(), 1);
    const QJsonArray feedback = bundle.value(QStringLiteral("feedback")).toArray();
    ASSERT_EQ(feedback.size(), 1);
    EXPECT_EQ(feedback.at(0).toObject().keys().size(), 3);
}

// One damaged chat costs only itself; the stored list is kept aside once before it is first replaced.
TEST_F(ShieldStoreTest, ADamagedChatEntryDoesNotLoseTheOthers)
{
    FixedAppPaths logPaths(dir.filePath(QStringLiteral("logs-root")));
    CapturingSystemLog systemLog;
    EventLogger logger(logPaths, systemLog, clock);

    auto prefs = preferences();
    ProtectedChat a;
    a.title = QStringLiteral("机密项目群");
    a.source = ChatSource::wecom;
    a.level = SoftenLevel::mid;
    a.addedAt = clock.now();
    const QByteArray good = ProtectedChat::encodeList({a});
    const QByteArray damaged = good.left(good.size() - 1) + R"(,{"title":42},"nonsense"])";
    ASSERT_TRUE(prefs->setValue(ShieldStore::chatsKey(), damaged));
    ASSERT_TRUE(prefs->setValue(ShieldStore::settingsKey(), QByteArray("{not json")));

    auto store = makeStore(*prefs, nullptr, &logger);
    ASSERT_EQ(store->chats().size(), 1);
    EXPECT_EQ(store->chats().at(0).title, QStringLiteral("机密项目群"));
    EXPECT_EQ(store->settings(), ShieldSettings());
    EXPECT_EQ(prefs->value(ShieldStore::chatsKey()).toByteArray(), damaged); // nothing rewritten yet

    store->addChat(QStringLiteral("新群"), ProtectedChat::Kind::group, ChatSource::wecom);
    store->updateSettings([](ShieldSettings& s) { s.dailyReport = false; });
    auto reread = preferences();
    EXPECT_EQ(reread->value(ShieldStore::chatsKey() + QStringLiteral(".unreadable")).toByteArray(), damaged);
    EXPECT_EQ(reread->value(ShieldStore::settingsKey() + QStringLiteral(".unreadable")).toByteArray(),
              QByteArray("{not json"));
    EXPECT_EQ(ProtectedChat::decodeList(reread->value(ShieldStore::chatsKey()).toByteArray(), clock.now()).chats.size(),
              2);

    // Kept once: later writes leave the copy alone.
    store->removeChat(QStringLiteral("新群"), ChatSource::wecom);
    EXPECT_EQ(preferences()->value(ShieldStore::chatsKey() + QStringLiteral(".unreadable")).toByteArray(), damaged);

    logger.flush();
    QFile file(logger.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(file.readAll());
    EXPECT_EQ(log.count(QStringLiteral("storedValueDamaged")), 2);
    EXPECT_TRUE(log.contains(QStringLiteral("\"skipped\":\"2\"")));
    EXPECT_FALSE(log.contains(QStringLiteral("机密项目群")));
}

// A settings key of the wrong type reads as its default; the stored original is kept aside and logged before
// the first write drops it, as any other damaged value is.
TEST_F(ShieldStoreTest, AMistypedSettingIsKeptAsideAndLoggedBeforeItIsReplaced)
{
    FixedAppPaths logPaths(dir.filePath(QStringLiteral("logs-root")));
    CapturingSystemLog systemLog;
    EventLogger logger(logPaths, systemLog, clock);
    auto prefs = preferences();
    const QByteArray stored =
        R"({"level":"points","dailyReport":"yes","undoSeconds":1.5,"llmModel":"模型-1","skin":null})";
    ASSERT_TRUE(prefs->setValue(ShieldStore::settingsKey(), stored));

    auto store = makeStore(*prefs, nullptr, &logger);
    EXPECT_EQ(store->settings().level, SoftenLevel::points);
    EXPECT_EQ(store->settings().llmModel, QStringLiteral("模型-1"));
    EXPECT_EQ(store->settings().dailyReport, ShieldSettings().dailyReport);
    const auto damaged = lastLoggedEvent(logger, QStringLiteral("storedValueDamaged"));
    ASSERT_TRUE(damaged);
    EXPECT_EQ(damaged->fields.value(QStringLiteral("key")), ShieldStore::settingsKey());
    EXPECT_EQ(damaged->fields.value(QStringLiteral("readable")), QStringLiteral("true"));
    EXPECT_EQ(damaged->fields.value(QStringLiteral("skipped")), QStringLiteral("2"));

    store->updateSettings([](ShieldSettings& s) { s.showPoints = !s.showPoints; });
    auto reread = preferences();
    EXPECT_EQ(reread->value(ShieldStore::settingsKey() + QStringLiteral(".unreadable")).toByteArray(), stored);

    // Settings that hold only known values of the right type (null counts as absent) are not damage.
    auto clean = preferences(false);
    ASSERT_TRUE(clean->setValue(ShieldStore::settingsKey(), QByteArray(R"({"level":"points","consentAt":null})")));
    const qsizetype before = loggedEvents(logger).size();
    auto other = makeStore(*clean, nullptr, &logger);
    other->updateSettings([](ShieldSettings& s) { s.showPoints = !s.showPoints; });
    EXPECT_EQ(loggedEvents(logger).size(), before);
    EXPECT_FALSE(clean->contains(ShieldStore::settingsKey() + QStringLiteral(".unreadable")));
}

// The preferences tell only the system log when their file could not be read; the store puts it in the event log.
TEST_F(ShieldStoreTest, ADamagedPreferencesFileIsLoggedInTheEventLog)
{
    FixedAppPaths logPaths(dir.filePath(QStringLiteral("logs-root")));
    CapturingSystemLog systemLog;
    EventLogger logger(logPaths, systemLog, clock);
    QDir().mkpath(dir.filePath(QStringLiteral("config")));
    QFile file(dir.filePath(QStringLiteral("config/app.wexora.Wexora.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{\"values\":{\"shield.protectedChats.v1\":");
    file.close();

    auto prefs = preferences();
    auto store = makeStore(*prefs, nullptr, &logger);
    const auto damaged = lastLoggedEvent(logger, QStringLiteral("preferencesFileDamaged"));
    ASSERT_TRUE(damaged);
    EXPECT_TRUE(
        damaged->fields.value(QStringLiteral("keptAs")).startsWith(QStringLiteral("app.wexora.Wexora.json.corrupt-")));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("config")) + u'/' +
                                  damaged->fields.value(QStringLiteral("keptAs"))));
}

TEST_F(ShieldStoreTest, CostumeSuggestionIsAlwaysNone)
{
    auto prefs = preferences(false);
    auto store = makeStore(*prefs);
    EXPECT_EQ(store->refreshCostumeSuggestion(clock.now(), QCalendar()), std::nullopt);
    EXPECT_EQ(store->costumeSuggestion(), std::nullopt);
}

} // namespace
