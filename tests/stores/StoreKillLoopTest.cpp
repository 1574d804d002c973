#include "platform/AppPaths.h"
#include "platform/FilePreferences.h"
#include "platform/SystemLog.h"
#include "stores/ShieldStore.h"
#include "stores/StatsStore.h"
#include "support/TempDir.h"

#include "base/LogEvent.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRandomGenerator>

#include <chrono>
#include <csignal>
#include <thread>

using namespace wexora;

namespace {

// The writer's stdout up to the round's k-th "flushed" line: the change it names is on disk.
qint64 waitForFlushes(QProcess& writer, int flushes)
{
    qint64 flushed = 0;
    int seen = 0;
    while (seen < flushes) {
        if (!writer.canReadLine() && !writer.waitForReadyRead(20'000))
            return -1;
        while (seen < flushes && writer.canReadLine()) {
            const QByteArray line = writer.readLine().trimmed();
            if (line.startsWith("flushed ")) {
                flushed = line.mid(8).toLongLong();
                ++seen;
            }
        }
    }
    return flushed;
}

QStringList filesUnder(const QString& root, const QString& pattern)
{
    QStringList found;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (QDir::match(pattern, it.fileName()))
            found << path;
    }
    return found;
}

} // namespace

// SIGKILL at random moments while the stores are written: after each, every file reads, nothing flushed is
// lost, the file holds one whole state, and the next start leaves no staged copy behind.
TEST(StoreKillLoop, NothingFlushedIsLostAndEveryFileReadsAfterEachKill)
{
    TempDir dir;
    const FixedAppPaths paths(dir.path());
    const quint32 seed = QRandomGenerator::global()->generate();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    QRandomGenerator random(seed);
    qint64 lastFlushed = 0;
    int cutWrites = 0;
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        QProcess writer;
        writer.setProcessChannelMode(QProcess::SeparateChannels);
        writer.start(QStringLiteral(WEXORA_STORE_WRITER), {dir.path(), QString::number(random.generate())});
        ASSERT_TRUE(writer.waitForStarted());
        const qint64 flushed = waitForFlushes(writer, 1 + static_cast<int>(random.bounded(6)));
        ASSERT_GE(flushed, lastFlushed) << writer.readAllStandardError().toStdString();
        // Changes go on being made and written past this line. Every other round the kill comes a random moment
        // later, wherever they are (the moment is what is varied, not a wait); the other rounds it comes while a
        // write has its staged file on disk, which a random moment seldom hits.
        if (round % 2 == 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(random.bounded(20'000)));
        } else {
            const QDir folder(paths.preferences());
            for (int look = 0; look < 200'000 && folder.entryList({QStringLiteral("*.tmp-*")}, QDir::Files).isEmpty();
                 ++look)
                std::this_thread::yield();
        }
        ::kill(static_cast<pid_t>(writer.processId()), SIGKILL);
        ASSERT_TRUE(writer.waitForFinished());
        lastFlushed = flushed;
        cutWrites += filesUnder(paths.preferences(), QStringLiteral("*.tmp-*")).isEmpty() ? 0 : 1;

        // A new start over what the kill left.
        CapturingSystemLog systemLog;
        FilePreferences preferences(paths.preferences(), QStringLiteral("app.wexora.Wexora"),
                                    QStringLiteral("app.wexora.Wexora"), &systemLog);
        ShieldStore store(preferences, nullptr, {ChatSource::wecom, ChatSource::dingtalk}, {});
        const qint64 onDisk = preferences.value(QStringLiteral("kill.change")).toLongLong();
        EXPECT_GE(onDisk, flushed);
        // Every store's part of each flushed change: the chat it added and the rant it counted.
        qint64 rants = 0;
        for (const StatsStore::Day& day : store.stats().sortedDays())
            rants += day.rantsSent;
        EXPECT_GE(rants, flushed);
        EXPECT_GE(store.chats().size(), flushed);
        EXPECT_TRUE(systemLog.entries().empty()) << systemLog.entries().front().message.toStdString();
        EXPECT_TRUE(filesUnder(dir.path(), QStringLiteral("*.corrupt-*")).isEmpty());
        EXPECT_TRUE(filesUnder(dir.path(), QStringLiteral("*.tmp-*")).isEmpty());

        // The event log: every line whole.
        for (const QString& path : filesUnder(paths.logs(), QStringLiteral("*"))) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            for (const QByteArray& line : file.readAll().split('\n')) {
                if (!line.isEmpty()) {
                    EXPECT_TRUE(LogEvent::fromJsonLine(line)) << line.toStdString();
                }
            }
        }
        if (testing::Test::HasFailure())
            break;
    }
    // How many kills cut a write between staging and renaming (for the record; it varies from run to run).
    RecordProperty("cutWrites", cutWrites);
}
