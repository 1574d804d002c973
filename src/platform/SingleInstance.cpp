#include "platform/SingleInstance.h"

#include "platform/SystemLog.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QPointer>

#include <QCoro/QCoroLocalSocket>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wexora {

namespace {

const QString kInstanceLogCategory = QStringLiteral("app");
const QByteArray kReopen = QByteArrayLiteral("reopen\n");
const QByteArray kDone = QByteArrayLiteral("ok\n");

// The claim's lock: a kernel lock on a file in the private folder, which the kernel drops when its holder ends,
// so a crashed run's lock needs no taking over. Nothing is written into the file: a lock that wrote and synced
// it (as QLockFile does) made every launch wait for the disk.
class InstanceClaimLock {
public:
    explicit InstanceClaimLock(const QString& path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600))
    {}
    ~InstanceClaimLock()
    {
        if (m_fd >= 0)
            ::close(m_fd); // releases the lock
    }
    InstanceClaimLock(const InstanceClaimLock&) = delete;
    InstanceClaimLock& operator=(const InstanceClaimLock&) = delete;

    // Waits for the lock at most `timeoutMs` (the holder only ever keeps it for a moment).
    bool tryLock(int timeoutMs)
    {
        if (m_fd < 0)
            return false;
        QElapsedTimer waited;
        waited.start();
        while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            if ((errno != EWOULDBLOCK && errno != EINTR) || waited.elapsed() >= timeoutMs)
                return false;
            ::usleep(5000);
        }
        return true;
    }

private:
    int m_fd;
};

} // namespace

SingleInstance::SingleInstance(QString socketPath, SystemLog* log, QObject* parent)
    : QObject(parent), m_socketPath(std::move(socketPath)), m_log(log)
{
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::onConnection);
}

SingleInstance::~SingleInstance()
{
    m_server.close();
}

QString SingleInstance::defaultSocketPath(const QString& identifier)
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(QString::fromLocal8Bit(runtime)) &&
        QFileInfo(QString::fromLocal8Bit(runtime)).isDir())
        return QString::fromLocal8Bit(runtime) + QLatin1Char('/') + identifier + QStringLiteral("/instance");
    return QDir::tempPath() + QLatin1Char('/') + identifier + QLatin1Char('-') + QString::number(::getuid()) +
           QStringLiteral("/instance");
}

bool SingleInstance::prepareFolder() const
{
    const QString folder = QFileInfo(m_socketPath).absolutePath();
    const QByteArray native = QFile::encodeName(folder);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    // The folder may have been made by someone else (a shared temporary folder): use it only when it is ours
    // and closed to everyone else.
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid() ||
        (info.st_mode & 077) != 0)
        return false;
    return true;
}

QCoro::Task<SingleInstance::Ask> SingleInstance::askRunning(int timeoutMs) const
{
    QLocalSocket socket;
    // A Unix socket connects or is refused at once; only a full backlog leaves it connecting.
    socket.connectToServer(m_socketPath);
    if (socket.state() == QLocalSocket::ConnectingState) {
        auto connecting = qCoro(socket).waitForConnected(timeoutMs);
        if (!co_await connecting)
            co_return Ask::noAnswer;
    }
    if (socket.state() != QLocalSocket::ConnectedState)
        co_return Ask::nobody;
    socket.write(kReopen);
    QByteArray answer;
    while (!answer.contains('\n')) {
        answer += socket.readAll();
        if (answer.contains('\n'))
            break;
        auto reading = qCoro(socket).waitForReadyRead(timeoutMs);
        if (!co_await reading)
            break;
    }
    co_return answer.startsWith(kDone) ? Ask::answered : Ask::noAnswer;
}

QCoro::Task<SingleInstance::Role> SingleInstance::claim(int timeoutMs)
{
    if (!prepareFolder()) {
        if (m_log)
            m_log->write(kInstanceLogCategory, SystemLogLevel::warning, QStringLiteral("instance folder unusable"));
        co_return Role::alone;
    }
    // Held across the question, so two launches at the same moment cannot both take the socket over. The
    // lock is only ever held this briefly, and a dead holder's lock ends with it.
    InstanceClaimLock lock(m_socketPath + QStringLiteral(".lock"));
    if (!lock.tryLock(timeoutMs)) {
        if (m_log)
            m_log->write(kInstanceLogCategory, SystemLogLevel::warning, QStringLiteral("instance lock busy"));
        co_return Role::alone;
    }
    auto asking = askRunning(timeoutMs);
    const Ask ask = co_await asking;
    if (ask == Ask::answered)
        co_return Role::secondary;
    if (ask == Ask::noAnswer) {
        // Someone accepts on the socket but does not answer: it is running, so it is not taken over.
        if (m_log)
            m_log->write(kInstanceLogCategory, SystemLogLevel::warning,
                         QStringLiteral("running instance did not answer"));
        co_return Role::unresponsive;
    }
    // Nobody accepts: whatever is left at the path is a crashed run's socket.
    QLocalServer::removeServer(m_socketPath);
    if (!m_server.listen(m_socketPath)) {
        if (m_log)
            m_log->write(kInstanceLogCategory, SystemLogLevel::warning,
                         QStringLiteral("instance socket not listening"));
        co_return Role::alone;
    }
    co_return Role::primary;
}

void SingleInstance::onConnection()
{
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // Only the one request is understood; anything else closes the connection.
            if (socket->bytesAvailable() < kReopen.size() && !socket->peek(kReopen.size()).contains('\n'))
                return;
            const QByteArray line = socket->readLine(kReopen.size() + 1);
            if (line == kReopen) {
                socket->write(kDone);
                socket->flush();
                emit reopenRequested();
            }
            socket->disconnectFromServer();
        });
    }
}

} // namespace wexora
