#include "platform/FileIo.h"
#include "platform/AppendFile.h"
#include "platform/StagedFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <csignal>
#include <future>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace wexora;
using namespace std::chrono_literals;

namespace {

int modeOf(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

// Runs `call` on another thread; fails the test instead of hanging when it blocks. A pipe is given a writer
// that closes at once, so a blocked open returns.
template <typename Call>
auto withoutBlocking(const QString& fifo, Call call) -> decltype(call())
{
    auto running = std::async(std::launch::async, call);
    if (running.wait_for(5s) != std::future_status::ready) {
        const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0)
            ::close(writer);
        ADD_FAILURE() << "the call blocked on a pipe";
    }
    return running.get();
}

// Limits the size any file of this process may reach, as a full disk would, while alive.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limited = m_old;
        limited.rlim_cur = bytes;
        m_active = ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    bool active() const { return m_active; }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
    bool m_active = false;
};

class FileIoTest : public ::testing::Test {
protected:
    QString path(const QString& relative) const { return dir.filePath(relative); }
    void makeFifo(const QString& relative) const
    {
        ASSERT_EQ(::mkfifo(QFile::encodeName(path(relative)).constData(), 0600), 0);
    }

    TempDir dir;
};

// --- Reading

TEST_F(FileIoTest, ReadsAWholeFileUpToItsLimit)
{
    const QByteArray content = QByteArray(100'000, 'x') + "end";
    ASSERT_TRUE(dir.write(QStringLiteral("f"), content));
    EXPECT_EQ(files::readRegularFile(path(QStringLiteral("f")), content.size()), content);
    ASSERT_TRUE(dir.write(QStringLiteral("empty"), QByteArray()));
    EXPECT_EQ(files::readRegularFile(path(QStringLiteral("empty")), 0), QByteArray());

    const auto tooLarge = files::readRegularFile(path(QStringLiteral("f")), content.size() - 1);
    ASSERT_FALSE(tooLarge);
    EXPECT_EQ(tooLarge.error().error, std::errc::file_too_large);
    EXPECT_EQ(tooLarge.error().path, path(QStringLiteral("f")));
}

// A large file's buffer is advised onto large pages before it is filled: every byte still arrives, at the edges of the
// advised span too.
TEST_F(FileIoTest, ALargeFileIsReadWholeAndExact)
{
    QByteArray content(qsizetype(9) << 20, Qt::Uninitialized);
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = char('a' + (i * 7 + i / 4099) % 26);
    ASSERT_TRUE(dir.write(QStringLiteral("large"), content));
    EXPECT_EQ(files::readRegularFile(path(QStringLiteral("large")), content.size()), content);
}

TEST_F(FileIoTest, ErrorsCarryThePathAndTheSystemsError)
{
    const QString missing = path(QStringLiteral("missing"));
    const auto read = files::readRegularFile(missing, 10);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().error, std::errc::no_such_file_or_directory);
    EXPECT_EQ(read.error().path, missing);
    EXPECT_EQ(read.error().toString(),
              QStringLiteral("open ") + missing + QStringLiteral(": No such file or directory"));
    EXPECT_EQ(read.error().reason(), QStringLiteral("open: No such file or directory"));
}

// A pipe nobody writes to, a device that never ends and a folder are refused at once.
TEST_F(FileIoTest, ReadingRefusesWhatIsNotARegularFileWithoutBlocking)
{
    makeFifo(QStringLiteral("pipe"));
    ASSERT_TRUE(dir.makeDir(QStringLiteral("folder")));
    const QString pipe = path(QStringLiteral("pipe"));
    const auto fromPipe = withoutBlocking(pipe, [&] { return files::readRegularFile(pipe, 1 << 20); });
    ASSERT_FALSE(fromPipe);
    EXPECT_EQ(fromPipe.error().error, std::errc::invalid_argument);

    const auto fromDevice = files::readRegularFile(QStringLiteral("/dev/zero"), 1 << 20);
    ASSERT_FALSE(fromDevice);
    EXPECT_EQ(fromDevice.error().error, std::errc::invalid_argument);

    const auto fromFolder = files::readRegularFile(path(QStringLiteral("folder")), 1 << 20);
    ASSERT_FALSE(fromFolder);
    EXPECT_EQ(fromFolder.error().error, std::errc::is_a_directory);
}

// --- Replacing

TEST_F(FileIoTest, ReplacingWritesTheContentWithTheModeAndLeavesNoTemporary)
{
    const QString file = path(QStringLiteral("data.bin"));
    ASSERT_TRUE(files::replaceFile(file, "first"));
    EXPECT_EQ(dir.read(QStringLiteral("data.bin")), QByteArray("first"));
    EXPECT_EQ(modeOf(file), 0600);

    // The mode is the one asked for, whatever the umask and the old file's mode.
    const mode_t oldMask = ::umask(077);
    const auto replaced = files::replaceFile(file, "second", 0644);
    ::umask(oldMask);
    ASSERT_TRUE(replaced);
    EXPECT_EQ(dir.read(QStringLiteral("data.bin")), QByteArray("second"));
    EXPECT_EQ(modeOf(file), 0644);
    EXPECT_EQ(dir.entries(), QStringList{QStringLiteral("data.bin")});
}

TEST_F(FileIoTest, ReplacingFromPiecesWritesThemInOrder)
{
    const QString file = path(QStringLiteral("pieces"));
    const QByteArray large(3 << 20, 'L');
    const std::vector<QByteArrayView> pieces{"{\"a\":", QByteArrayView(), large, "}"};
    ASSERT_TRUE(files::replaceFile(file, pieces));
    EXPECT_EQ(dir.read(QStringLiteral("pieces")), "{\"a\":" + large + "}");
    EXPECT_EQ(dir.entries(), QStringList{QStringLiteral("pieces")});

    // A write that stops in a later piece leaves the old file whole and no temporary behind.
    FileSizeLimit limit(1 << 20);
    if (!limit.active())
        GTEST_SKIP() << "cannot limit file sizes here";
    const auto replaced = files::replaceFile(file, std::vector<QByteArrayView>{"x", large});
    EXPECT_FALSE(replaced);
    EXPECT_EQ(dir.read(QStringLiteral("pieces")).value_or(QByteArray()).size(), large.size() + 6);
    EXPECT_EQ(dir.entries(), QStringList{QStringLiteral("pieces")});
}

TEST_F(FileIoTest, ReplacingASymbolicLinkReplacesTheLinkNotItsTarget)
{
    ASSERT_TRUE(dir.write(QStringLiteral("target"), "kept"));
    ASSERT_TRUE(QFile::link(path(QStringLiteral("target")), path(QStringLiteral("link"))));
    ASSERT_TRUE(files::replaceFile(path(QStringLiteral("link")), "new"));
    EXPECT_FALSE(QFileInfo(path(QStringLiteral("link"))).isSymLink());
    EXPECT_EQ(dir.read(QStringLiteral("link")), QByteArray("new"));
    EXPECT_EQ(dir.read(QStringLiteral("target")), QByteArray("kept"));
}

// A full disk (a file-size limit) refuses the temporary file part-way: the old file stays whole.
TEST_F(FileIoTest, AFailedReplacementKeepsTheOldFileWhole)
{
    const QString file = path(QStringLiteral("data.bin"));
    ASSERT_TRUE(files::replaceFile(file, "old content"));
    std::expected<void, IoError> replaced;
    {
        FileSizeLimit limit(512);
        ASSERT_TRUE(limit.active());
        replaced = files::replaceFile(file, QByteArray(4096, 'n'));
    }
    ASSERT_FALSE(replaced);
    EXPECT_EQ(replaced.error().operation, QStringLiteral("write"));
    EXPECT_EQ(replaced.error().error, std::errc::file_too_large);
    EXPECT_EQ(replaced.error().path, file);
    EXPECT_EQ(dir.read(QStringLiteral("data.bin")), QByteArray("old content"));
    EXPECT_EQ(dir.entries(), QStringList{QStringLiteral("data.bin")});

    // A folder at the path cannot be replaced: the rename fails and nothing is left behind.
    ASSERT_TRUE(dir.makeDir(QStringLiteral("folder")));
    const auto overFolder = files::replaceFile(path(QStringLiteral("folder")), "x");
    ASSERT_FALSE(overFolder);
    EXPECT_EQ(overFolder.error().operation, QStringLiteral("rename"));
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("folder"))).isDir());
    EXPECT_EQ(dir.entries(), (QStringList{QStringLiteral("data.bin"), QStringLiteral("folder")}));
}

TEST_F(FileIoTest, AStagedFileLandsOnlyWhenCommitted)
{
    const QString file = path(QStringLiteral("data.bin"));
    ASSERT_TRUE(dir.write(QStringLiteral("data.bin"), "old"));
    {
        auto staged = StagedFile::write(file, "dropped");
        ASSERT_TRUE(staged);
        EXPECT_TRUE(QFile::exists(QFile::decodeName(staged->temporaryPath())));
        EXPECT_EQ(modeOf(QFile::decodeName(staged->temporaryPath())), 0600);
        EXPECT_EQ(dir.read(QStringLiteral("data.bin")), QByteArray("old"));
    }
    EXPECT_EQ(dir.entries(), QStringList{QStringLiteral("data.bin")});
    EXPECT_EQ(dir.read(QStringLiteral("data.bin")), QByteArray("old"));

    auto staged = StagedFile::write(file, "landed");
    ASSERT_TRUE(staged);
    StagedFile moved = std::move(*staged);
    ASSERT_TRUE(moved.commit());
    EXPECT_TRUE(moved.temporaryPath().isEmpty());
    EXPECT_EQ(dir.read(QStringLiteral("data.bin")), QByteArray("landed"));
    EXPECT_EQ(dir.entries(), QStringList{QStringLiteral("data.bin")});
}

TEST_F(FileIoTest, PrivateFoldersAreCreatedWithEveryMissingParent)
{
    const QString deep = path(QStringLiteral("a/b/c"));
    ASSERT_TRUE(files::makePrivateFolder(deep));
    for (const QString& folder : {path(QStringLiteral("a")), path(QStringLiteral("a/b")), deep})
        EXPECT_EQ(modeOf(folder), 0700) << folder.toStdString();
    EXPECT_TRUE(files::makePrivateFolder(deep)); // already there

    ASSERT_TRUE(dir.write(QStringLiteral("file"), "in the way"));
    const auto blocked = files::makePrivateFolder(path(QStringLiteral("file/sub")));
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error().error, std::errc::not_a_directory);
}

// --- Appending

TEST_F(FileIoTest, AppendingCreatesAPrivateFileAndClosesATornLastLine)
{
    const QString file = path(QStringLiteral("log.jsonl"));
    {
        auto log = AppendFile::open(file);
        ASSERT_TRUE(log);
        ASSERT_TRUE(log->appendLine("one"));
    }
    EXPECT_EQ(modeOf(file), 0600);
    {
        QFile torn(file);
        ASSERT_TRUE(torn.open(QIODevice::Append));
        torn.write("half a li"); // an earlier run died mid-line
    }
    auto log = AppendFile::open(file);
    ASSERT_TRUE(log);
    ASSERT_TRUE(log->appendLine("two"));
    EXPECT_EQ(dir.read(QStringLiteral("log.jsonl")), QByteArray("one\nhalf a li\ntwo\n"));
}

TEST_F(FileIoTest, AppendingRefusesAPipeOrFolderWithoutBlocking)
{
    makeFifo(QStringLiteral("pipe"));
    const QString pipe = path(QStringLiteral("pipe"));
    const auto opened = withoutBlocking(pipe, [&] { return AppendFile::open(pipe); });
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().error, std::errc::invalid_argument);

    ASSERT_TRUE(dir.makeDir(QStringLiteral("folder")));
    const auto folder = AppendFile::open(path(QStringLiteral("folder")));
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().path, path(QStringLiteral("folder")));
}

// A line the full disk cut short stays on a line of its own: the next one begins with a newline.
TEST_F(FileIoTest, ALineTornByAFullDiskDoesNotSwallowTheNext)
{
    const QString file = path(QStringLiteral("log.jsonl"));
    auto log = AppendFile::open(file);
    ASSERT_TRUE(log);
    ASSERT_TRUE(log->appendLine("first"));
    std::expected<void, IoError> torn;
    {
        FileSizeLimit limit(10);
        ASSERT_TRUE(limit.active());
        torn = log->appendLine("second line");
    }
    ASSERT_FALSE(torn);
    EXPECT_EQ(torn.error().error, std::errc::file_too_large);
    ASSERT_TRUE(log->appendLine("third"));
    EXPECT_EQ(dir.read(QStringLiteral("log.jsonl")), QByteArray("first\nseco\nthird\n"));
}

// Each appender has its own open file description, as two processes would; lines are far larger than a pipe
// buffer, so only O_APPEND with one write per line keeps them whole.
TEST_F(FileIoTest, ConcurrentAppendersNeverSplitOrOverwriteLines)
{
    const QString file = path(QStringLiteral("log.jsonl"));
    constexpr int kWriters = 4;
    constexpr int kLines = 200;
    std::vector<AppendFile> logs;
    for (int w = 0; w < kWriters; ++w) {
        auto log = AppendFile::open(file);
        ASSERT_TRUE(log);
        logs.push_back(std::move(*log));
    }
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&logs, w] {
            const QByteArray line = QByteArray(8000, char('a' + w));
            for (int i = 0; i < kLines; ++i)
                (void)logs[size_t(w)].appendLine(line);
        });
    }
    for (auto& writer : writers)
        writer.join();

    const QList<QByteArray> lines = dir.read(QStringLiteral("log.jsonl")).value_or(QByteArray()).split('\n');
    ASSERT_EQ(lines.size(), kWriters * kLines + 1);
    EXPECT_TRUE(lines.last().isEmpty());
    int perWriter[kWriters] = {};
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        ASSERT_EQ(line.size(), 8000);
        const int w = line[0] - 'a';
        ASSERT_TRUE(w >= 0 && w < kWriters);
        ASSERT_EQ(line.count(line[0]), 8000) << "a line mixes two writers";
        ++perWriter[w];
    }
    for (int w = 0; w < kWriters; ++w)
        EXPECT_EQ(perWriter[w], kLines);
}

} // namespace
