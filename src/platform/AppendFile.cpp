#include "platform/AppendFile.h"

#include "platform/FileIo.h"

#include <QtCore/QByteArray>
#include <QtCore/QFile>

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wexora {

AppendFile::AppendFile(QString path, int fd) : m_path(std::move(path)), m_fd(fd) {}

AppendFile::AppendFile(AppendFile&& other) noexcept
    : m_path(std::move(other.m_path)),
      m_fd(std::exchange(other.m_fd, -1)),
      m_lineTorn(std::exchange(other.m_lineTorn, false))
{}

AppendFile& AppendFile::operator=(AppendFile&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_path = std::move(other.m_path);
        m_fd = std::exchange(other.m_fd, -1);
        m_lineTorn = std::exchange(other.m_lineTorn, false);
    }
    return *this;
}

AppendFile::~AppendFile()
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

std::expected<AppendFile, IoError> AppendFile::open(const QString& path, mode_t mode)
{
    // O_APPEND: every write lands whole at the end, so another process appending to the same file never
    // overwrites our lines nor we theirs. O_NONBLOCK: a pipe or device at the path cannot hold up the caller;
    // it is refused below. Read access lets the last byte be checked.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, mode & 07777);
    if (fd < 0) {
        const int code = errno;
        return std::unexpected(IoError::fromErrno(QStringLiteral("open"), path, code));
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int code = errno;
        ::close(fd);
        return std::unexpected(IoError::fromErrno(QStringLiteral("stat"), path, code));
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::unexpected(
            IoError::fromErrno(QStringLiteral("open"), path, S_ISDIR(info.st_mode) ? EISDIR : EINVAL));
    }
    // Writes to the regular file block as usual again.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    AppendFile file(path, fd);
    // A line an earlier run could not finish is closed so ours start on their own line.
    if (info.st_size > 0) {
        char last = '\n';
        if (::pread(fd, &last, 1, info.st_size - 1) == 1 && last != '\n') {
            files::writeFully(fd, "\n");
        }
    }
    return file;
}

std::expected<void, IoError> AppendFile::appendLine(QByteArrayView line)
{
    QByteArray bytes;
    bytes.reserve(line.size() + 2);
    if (m_lineTorn) {
        bytes.append('\n');
    }
    bytes.append(line);
    bytes.append('\n');
    // One write per line, so concurrent appenders interleave whole lines only.
    const qsizetype written = files::writeFully(m_fd, bytes);
    if (written == bytes.size()) {
        m_lineTorn = false;
        return {};
    }
    const int code = errno;
    if (written > 0) {
        m_lineTorn = true;
    }
    return std::unexpected(IoError::fromErrno(QStringLiteral("append"), m_path, code));
}

} // namespace wexora
