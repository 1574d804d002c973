#include "platform/SingleInstance.h"
#include "support/RunTask.h"
#include "support/TempDir.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace wexora {
namespace {

using namespace std::chrono_literals;

class SingleInstanceTest : public ::testing::Test {
protected:
    QString socketPath() const { return m_dir.filePath(QStringLiteral("run/instance")); }
    TempDir m_dir;
};

TEST_F(SingleInstanceTest, FirstServesAndASecondAsksItToReopen)
{
    SingleInstance first(socketPath());
    ASSERT_EQ(runTask(first.claim()), SingleInstance::Role::primary);
    int reopened = 0;
    QObject::connect(&first, &SingleInstance::reopenRequested, [&reopened] { ++reopened; });

    // The first answers from the same event loop the second waits in.
    SingleInstance second(socketPath());
    EXPECT_EQ(runTask(second.claim(10000), 20s), SingleInstance::Role::secondary);
    EXPECT_EQ(reopened, 1);
    // The folder is the user's alone.
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(m_dir.filePath(QStringLiteral("run"))).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(SingleInstanceTest, AStaleSocketFromACrashedRunIsTakenOver)
{
    ASSERT_TRUE(m_dir.makeDir(QStringLiteral("run")));
    ::chmod(QFile::encodeName(m_dir.filePath(QStringLiteral("run"))).constData(), 0700);
    // A bound socket file nobody listens on any more, as a killed process leaves it.
    const QByteArray path = QFile::encodeName(socketPath());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.constData(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
    ASSERT_TRUE(QFile::exists(socketPath()));

    SingleInstance next(socketPath());
    EXPECT_EQ(runTask(next.claim(2000)), SingleInstance::Role::primary);
    QLocalSocket probe;
    probe.connectToServer(socketPath());
    EXPECT_TRUE(probe.waitForConnected(2000));
}

TEST_F(SingleInstanceTest, AFolderOpenToOthersIsNotUsed)
{
    ASSERT_TRUE(m_dir.makeDir(QStringLiteral("run")));
    ::chmod(QFile::encodeName(m_dir.filePath(QStringLiteral("run"))).constData(), 0777);
    SingleInstance instance(socketPath());
    EXPECT_EQ(runTask(instance.claim(1000)), SingleInstance::Role::alone);
    EXPECT_FALSE(QFile::exists(socketPath()));
}

TEST_F(SingleInstanceTest, ARunningInstanceThatDoesNotAnswerIsLeftAlone)
{
    // Something running accepts on the socket and never answers: it is not taken over.
    ASSERT_TRUE(m_dir.makeDir(QStringLiteral("run")));
    ::chmod(QFile::encodeName(m_dir.filePath(QStringLiteral("run"))).constData(), 0700);
    QLocalServer silent;
    ASSERT_TRUE(silent.listen(socketPath()));
    SingleInstance second(socketPath());
    EXPECT_EQ(runTask(second.claim(300)), SingleInstance::Role::unresponsive);
    EXPECT_TRUE(silent.isListening());
    EXPECT_TRUE(QFile::exists(socketPath()));
}

TEST_F(SingleInstanceTest, ALaunchHoldingTheClaimKeepsOthersOutUntilItEnds)
{
    ASSERT_TRUE(m_dir.makeDir(QStringLiteral("run")));
    ::chmod(QFile::encodeName(m_dir.filePath(QStringLiteral("run"))).constData(), 0700);
    // Another launch in the middle of its claim, in another process as far as the lock is concerned.
    const QByteArray lockPath = QFile::encodeName(socketPath() + QStringLiteral(".lock"));
    const int holder = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    SingleInstance waiting(socketPath());
    EXPECT_EQ(runTask(waiting.claim(200)), SingleInstance::Role::alone);
    EXPECT_FALSE(QFile::exists(socketPath()));

    // The lock file it leaves behind is no obstacle once it is gone.
    ::close(holder);
    ASSERT_TRUE(QFile::exists(socketPath() + QStringLiteral(".lock")));
    SingleInstance next(socketPath());
    EXPECT_EQ(runTask(next.claim(2000)), SingleInstance::Role::primary);
}

TEST_F(SingleInstanceTest, DefaultPathIsInTheRuntimeFolderWhenThereIsOne)
{
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir.path()));
    EXPECT_EQ(SingleInstance::defaultSocketPath(QStringLiteral("app.wexora.Wexora")),
              m_dir.path() + QStringLiteral("/app.wexora.Wexora/instance"));
    qputenv("XDG_RUNTIME_DIR", "relative/folder");
    EXPECT_TRUE(SingleInstance::defaultSocketPath(QStringLiteral("app.wexora.Wexora"))
                    .endsWith(QStringLiteral("-%1/instance").arg(::getuid())));
    qputenv("XDG_RUNTIME_DIR", saved);
}

} // namespace
} // namespace wexora
