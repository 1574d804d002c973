#include "stores/JudgmentStore.h"
#include "doubles/ManualClock.h"

#include "platform/Clock.h"
#include "platform/Crypto.h"
#include "support/RunTask.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <csignal>
#include <future>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace wexora;

namespace {

const QString kSecret = QStringLiteral("q9mJ0b6m3Yx6wqvKqT2b1b1g8rXJk0t0e0tq5JzUq2k=");
const QString kOtherSecret = QStringLiteral("Zm9vYmFyYmF6cXV4Zm9vYmFyYmF6cXV4Zm9vYmFyYmE=");

StoredJudgment sampleJudgment(const QString& light = QStringLiteral("麻烦今天给个方案"),
                              std::optional<QString> mid = std::nullopt)
{
    StoredJudgment judgment;
    judgment.thorny = true;
    judgment.tags = {ToneTag::urging, ToneTag::highUrgency};
    judgment.fragments = {QStringLiteral("赶紧"), QStringLiteral("到底")};
    judgment.light = light;
    judgment.mid = std::move(mid);
    judgment.points = {QStringLiteral("今天给方案")};
    return judgment;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

class JudgmentStoreTest : public ::testing::Test {
protected:
    std::shared_ptr<JudgmentStore> open(const QString& secret = kSecret, double delay = 60.0,
                                        const QString& scope = QStringLiteral("relay"))
    {
        return JudgmentStore::create(path, secret, scope, clock, delay);
    }

    TempDir dir;
    // The application-support folder does not exist yet: the first write creates it.
    QString path = dir.filePath(QStringLiteral("Quendlewarrow/judgments-0123456789abcdef.bin"));
    ManualClock clock{QDateTime::fromString(QStringLiteral("2025-03-01T09:00:00Z"), Qt::ISODate)};
};

TEST_F(JudgmentStoreTest, JudgmentsSurviveARestart)
{
    auto first = open();
    const StoredJudgment withRewrites = sampleJudgment(QStringLiteral("轻改写"), QStringLiteral("中改写"));
    StoredJudgment calm;
    first->store(withRewrites, QStringLiteral("你 到底 什么时候 给方案"));
    clock.advance(1500); // the fraction of a second is lost in the file
    first->store(calm, QStringLiteral("好的，收到"));
    first->flush();
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_EQ(first->completedWrites(), 1);

    auto second = open();
    ASSERT_EQ(second->count(), 2);
    StoredJudgment expected = withRewrites;
    expected.at = QDateTime::fromString(QStringLiteral("2025-03-01T09:00:00Z"), Qt::ISODate);
    EXPECT_EQ(second->lookup(QStringLiteral("你 到底 什么时候 给方案")), expected);
    StoredJudgment expectedCalm;
    expectedCalm.at = QDateTime::fromString(QStringLiteral("2025-03-01T09:00:01Z"), Qt::ISODate);
    EXPECT_EQ(second->lookup(QStringLiteral("好的，收到")), expectedCalm);
}

// A crash between staging and renaming leaves a whole sealed copy beside the file: gone when the store opens.
TEST_F(JudgmentStoreTest, StagedCopiesOfAnInterruptedWriteAreRemovedWhenTheStoreOpens)
{
    auto first = open();
    first->store(sampleJudgment(), QStringLiteral("你 到底 什么时候 给方案"));
    first->flush();
    first.reset();
    writeAll(path + QStringLiteral(".tmp-X1y2Z3"), readAll(path));

    auto second = open();
    EXPECT_EQ(second->count(), 1);
    EXPECT_TRUE(QDir(QFileInfo(path).absolutePath()).entryList({QStringLiteral("*.tmp-*")}, QDir::Files).isEmpty());
}

// Pins the file form and the key derivation: a file this build writes must open in every later one.
TEST_F(JudgmentStoreTest, FileIsAnAesGcmBoxUnderTheDerivedKey)
{
    auto store = open();
    store->store(sampleJudgment(), QStringLiteral("  今天 下班前\n给我  "));
    store->flush();
    const QByteArray box = readAll(path);
    ASSERT_GE(box.size(), 28);

    const auto key = crypto::hkdfSha256(kSecret.toUtf8(), QByteArray("Quendlewarrow.judgments.v1"), QByteArray(), 32);
    ASSERT_TRUE(key.has_value());
    const auto plain = crypto::openAesGcm(*key, box);
    ASSERT_TRUE(plain.has_value());
    const QJsonObject map = QJsonDocument::fromJson(*plain).object();
    const QString entryKey =
        crypto::hex(crypto::sha256(QByteArray("1|relay|") + QStringLiteral("今天 下班前 给我").toUtf8()));
    ASSERT_EQ(map.keys(), QStringList{entryKey});
    const QJsonObject entry = map.value(entryKey).toObject();
    EXPECT_EQ(entry.value(QStringLiteral("at")).toString(), QStringLiteral("2025-03-01T09:00:00Z"));
    EXPECT_EQ(entry.value(QStringLiteral("tags")).toArray().at(0).toString(), QStringLiteral("urging"));
    EXPECT_FALSE(entry.contains(QStringLiteral("mid"))); // absent rewrites are left out
    EXPECT_TRUE(entry.contains(QStringLiteral("light")));

    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600);

    // A fresh nonce for every write.
    store->store(sampleJudgment(), QStringLiteral("another"));
    store->flush();
    EXPECT_NE(readAll(path).left(12), box.left(12));
}

TEST_F(JudgmentStoreTest, EntriesAreValidForStrictlyLessThanThirtyDays)
{
    struct Case {
        qint64 ageSeconds;
        bool found;
    };
    const Case cases[] = {
        {0, true},
        {29 * 86400 + 23 * 3600, true},
        {2'592'000 - 1, true},
        {2'592'000, false},
        {2'592'000 + 1, false},
        {-3600, true}, // stored "in the future" after a clock change
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ageSeconds);
        auto store = JudgmentStore::create(QString(), kSecret, QStringLiteral("relay"), clock, 0.5);
        store->store(sampleJudgment(), QStringLiteral("text"));
        clock.advance(c.ageSeconds * 1000);
        EXPECT_EQ(store->lookup(QStringLiteral("text")).has_value(), c.found);
        EXPECT_EQ(store->count(), 1); // a lookup never removes
        clock.advance(-c.ageSeconds * 1000);
    }
}

TEST_F(JudgmentStoreTest, ExpiredEntriesAreDroppedAtLoad)
{
    auto store = open();
    store->store(sampleJudgment(), QStringLiteral("old"));
    clock.advance(86'400'000);
    store->store(sampleJudgment(), QStringLiteral("newer"));
    store->flush();

    clock.advance((2'592'000 - 86'400) * 1000LL); // "old" is exactly 30 days old now
    auto reopened = open();
    EXPECT_EQ(reopened->count(), 1);
    EXPECT_FALSE(reopened->lookup(QStringLiteral("old")));
    EXPECT_TRUE(reopened->lookup(QStringLiteral("newer")));
}

TEST_F(JudgmentStoreTest, EntryKeyIgnoresWhiteSpaceButSeparatesScopes)
{
    auto store = JudgmentStore::create(QString(), kSecret, QStringLiteral("relay"), clock, 0.5);
    store->store(sampleJudgment(QStringLiteral("第一次")), QStringLiteral("你 到底\n在干嘛"));
    clock.advance(5000);
    store->store(sampleJudgment(QStringLiteral("第二次")), QStringLiteral("  你\t到底  在干嘛\r\n"));
    EXPECT_EQ(store->count(), 1);
    const auto hit = store->lookup(QStringLiteral("你 到底 在干嘛"));
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->light, QStringLiteral("第二次"));
    EXPECT_EQ(hit->at, clock.now());

    EXPECT_NE(JudgmentStore::judgmentKey(QStringLiteral("relay"), QStringLiteral("你 到底")),
              JudgmentStore::judgmentKey(QStringLiteral("local"), QStringLiteral("你 到底")));
    auto other = JudgmentStore::create(QString(), kSecret, QStringLiteral("local"), clock, 0.5);
    EXPECT_FALSE(other->lookup(QStringLiteral("你 到底 在干嘛")));
}

TEST_F(JudgmentStoreTest, StoreDatesTheJudgmentByItsOwnClock)
{
    auto store = JudgmentStore::create(QString(), kSecret, QStringLiteral("relay"), clock, 0.5);
    StoredJudgment stale = sampleJudgment();
    stale.at = clock.now().addDays(-40);
    store->store(stale, QStringLiteral("text"));
    const auto hit = store->lookup(QStringLiteral("text"));
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->at, clock.now());
}

TEST_F(JudgmentStoreTest, TheEntryAfterTheLimitPrunesTheOldest)
{
    auto store = open();
    for (int i = 0; i <= JudgmentStore::kMaxEntries; ++i) {
        store->store(sampleJudgment(), QStringLiteral("message %1").arg(i));
        clock.advance(1000);
    }
    EXPECT_EQ(store->count(), JudgmentStore::kMaxEntries);
    EXPECT_FALSE(store->lookup(QStringLiteral("message 0")));
    EXPECT_TRUE(store->lookup(QStringLiteral("message 1")));
    EXPECT_TRUE(store->lookup(QStringLiteral("message 5000")));

    store->flush();
    EXPECT_EQ(open()->count(), JudgmentStore::kMaxEntries);
}

TEST_F(JudgmentStoreTest, AFileThatDoesNotOpenGivesAnEmptyCacheAndStaysUntilTheNextWrite)
{
    const QByteArray sealedJson = [] {
        const auto key = JudgmentStore::deriveKey(kSecret);
        return *crypto::sealAesGcm(key, QByteArray(R"({"k":{"thorny":true}})"));
    }();
    QByteArray good;
    {
        auto writer = open();
        writer->store(sampleJudgment(), QStringLiteral("text"));
        writer->flush();
        good = readAll(path);
    }
    QByteArray altered = good;
    altered[20] = static_cast<char>(altered[20] ^ 0x01);

    struct Case {
        const char* name;
        QByteArray bytes;
        QString secret;
    };
    const Case cases[] = {
        {"another account's key", good, kOtherSecret},
        {"truncated", good.left(good.size() - 1), kSecret},
        {"shorter than nonce and tag", good.left(27), kSecret},
        {"empty", QByteArray(), kSecret},
        {"one bit flipped", altered, kSecret},
        {"plain JSON",
         QByteArray(R"({"k":{"thorny":true,"tags":[],"fragments":[],"points":[],"at":"2025-03-01T09:00:00Z"}})"),
         kSecret},
        {"sealed entry that does not decode", sealedJson, kSecret},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeAll(path, c.bytes);
        auto store = open(c.secret);
        EXPECT_EQ(store->count(), 0);
        EXPECT_FALSE(store->lookup(QStringLiteral("text")));
        EXPECT_EQ(readAll(path), c.bytes); // left alone

        store->store(sampleJudgment(), QStringLiteral("fresh"));
        store->flush();
        auto reopened = open(c.secret);
        EXPECT_EQ(reopened->count(), 1);
        EXPECT_TRUE(reopened->lookup(QStringLiteral("fresh")));
    }
}

// Something at the file's place that is not a regular file (a named pipe nobody writes to) must not block
// the opening of the cache: it starts empty, and the next write puts a real file there.
TEST_F(JudgmentStoreTest, APipeInPlaceOfTheFileGivesAnEmptyCacheWithoutBlocking)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    const QByteArray fifo = QFile::encodeName(path);
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);

    auto opening = std::async(std::launch::async, [this] { return open(); });
    if (opening.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        // Give the blocked reader its end of file, so the test fails instead of hanging.
        const int writer = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0) {
            ::close(writer);
        }
        opening.wait();
        FAIL() << "opening the cache blocked on a pipe";
    }
    auto store = opening.get();
    EXPECT_EQ(store->count(), 0);

    store->store(sampleJudgment(), QStringLiteral("text"));
    store->flush();
    EXPECT_TRUE(QFileInfo(path).isFile());
    EXPECT_EQ(open()->count(), 1);
}

TEST_F(JudgmentStoreTest, RemoveAllCancelsTheWaitingWriteAndDeletesTheFile)
{
    auto store = open();
    store->store(sampleJudgment(), QStringLiteral("first"));
    store->flush();
    ASSERT_TRUE(QFile::exists(path));

    store->store(sampleJudgment(), QStringLiteral("second")); // waits 60 s
    store->removeAll();
    EXPECT_FALSE(QFile::exists(path));
    store->flush();
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(store->count(), 0);
    EXPECT_FALSE(store->lookup(QStringLiteral("first")));
    EXPECT_EQ(store->completedWrites(), 1);
}

TEST_F(JudgmentStoreTest, AWriteThatSnapshotBeforeRemoveAllNeverLandsAfterIt)
{
    auto store = open();
    store->store(sampleJudgment(), QStringLiteral("secret message"));
    const JudgmentStore::Snapshot before = store->snapshot();
    store->removeAll();

    EXPECT_FALSE(store->writeNow(before));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files), QStringList()); // no temporary left

    // Writes of what came after the removal go through.
    store->store(sampleJudgment(), QStringLiteral("later"));
    EXPECT_TRUE(store->writeNow(store->snapshot()));
    auto reopened = open();
    EXPECT_EQ(reopened->count(), 1);
    EXPECT_TRUE(reopened->lookup(QStringLiteral("later")));
}

TEST_F(JudgmentStoreTest, ARetiredStoreTakesNoLaterJudgmentInMemoryOrOnDisk)
{
    auto store = open(kSecret, 0.0);
    store->store(sampleJudgment(), QStringLiteral("before the erase"));
    store->flush();
    ASSERT_TRUE(QFile::exists(path));

    store->retire();
    EXPECT_FALSE(QFile::exists(path));
    // An analysis still under way at the erase answers now.
    store->store(sampleJudgment(), QStringLiteral("answered after the erase"));
    store->flush();
    EXPECT_EQ(store->count(), 0);
    EXPECT_FALSE(store->lookup(QStringLiteral("answered after the erase")));
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(JudgmentStoreTest, AStoreWithoutFileLivesInMemory)
{
    auto store = JudgmentStore::create(QString(), kSecret, QStringLiteral("relay"), clock, 0.0);
    store->store(sampleJudgment(), QStringLiteral("text"));
    store->flush();
    EXPECT_TRUE(store->lookup(QStringLiteral("text")));
    EXPECT_EQ(store->completedWrites(), 0);
    EXPECT_FALSE(store->writeNow(store->snapshot()));
    store->removeAll();
    EXPECT_EQ(store->count(), 0);
}

TEST_F(JudgmentStoreTest, AWriteWaitingWhenTheStoreGoesAwayIsDropped)
{
    auto store = open(kSecret, 0.05);
    store->store(sampleJudgment(), QStringLiteral("text"));
    store.reset();
    QThread::msleep(200);
    JudgmentStore::create(QString(), kSecret, QStringLiteral("relay"), clock, 0)->flush(); // drains the queue
    EXPECT_FALSE(QFile::exists(path));
}

// The one test on the real queue and delay: a burst of stores gives one write, half a second after the last.
TEST_F(JudgmentStoreTest, WritesAreDebouncedOnTheWriteQueue)
{
    auto store = open(kSecret, 0.5);
    for (int i = 0; i < 3; ++i) {
        store->store(sampleJudgment(), QStringLiteral("burst %1").arg(i));
        QThread::msleep(100);
    }
    EXPECT_FALSE(QFile::exists(path));
    ASSERT_TRUE(waitUntil([&] { return store->completedWrites() > 0; }, std::chrono::seconds(5)));
    store->flush();
    EXPECT_EQ(store->completedWrites(), 1);
    EXPECT_EQ(open()->count(), 3);
}

// --- Crash safety: a write that fails part-way leaves the previous file whole.

class JudgmentStoreFailedWriteTest : public JudgmentStoreTest {
protected:
    void SetUp() override
    {
        auto store = open();
        store->store(sampleJudgment(), QStringLiteral("kept"));
        store->flush();
        previous = readAll(path);
        ASSERT_FALSE(previous.isEmpty());
    }

    void expectPreviousFileWhole()
    {
        EXPECT_EQ(readAll(path), previous);
        auto reopened = open();
        EXPECT_EQ(reopened->count(), 1);
        EXPECT_TRUE(reopened->lookup(QStringLiteral("kept")));
    }

    QStringList folderEntries() const
    {
        return QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden);
    }

    QByteArray previous;
};

// A full disk, simulated by a file-size limit: write() fails part-way through the temporary file.
TEST_F(JudgmentStoreFailedWriteTest, AFullDiskLeavesThePreviousFile)
{
    auto store = open();
    for (int i = 0; i < 50; ++i) {
        store->store(sampleJudgment(), QStringLiteral("more %1").arg(i));
    }
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit oldLimit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &oldLimit), 0);
    rlimit small = oldLimit;
    small.rlim_cur = 512;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = store->writeNow(store->snapshot());
    ::setrlimit(RLIMIT_FSIZE, &oldLimit);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(written);
    expectPreviousFileWhole();
    EXPECT_EQ(folderEntries(), QStringList{QFileInfo(path).fileName()});
}

// The temporary file cannot even be created (no descriptor left, as with a folder that refuses new files).
TEST_F(JudgmentStoreFailedWriteTest, AFileThatCannotBeCreatedLeavesThePreviousFile)
{
    auto store = open();
    store->store(sampleJudgment(), QStringLiteral("more"));
    const auto snapshot = store->snapshot();
    rlimit oldLimit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &oldLimit), 0);
    rlimit none = oldLimit;
    none.rlim_cur = 0;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
    const bool written = store->writeNow(snapshot);
    ::setrlimit(RLIMIT_NOFILE, &oldLimit);

    EXPECT_FALSE(written);
    expectPreviousFileWhole();
}

// A process killed between writing the temporary file and renaming it leaves a stray temporary beside the
// intact file: the cache still opens, and the next write replaces the file as usual.
TEST_F(JudgmentStoreFailedWriteTest, AWriteKilledBeforeTheRenameLeavesThePreviousFile)
{
    writeAll(path + QStringLiteral(".tmp-Ab12Cd"), previous.left(previous.size() / 2));
    expectPreviousFileWhole();

    auto store = open();
    store->store(sampleJudgment(), QStringLiteral("after"));
    store->flush();
    auto reopened = open();
    EXPECT_EQ(reopened->count(), 2);
}

} // namespace
