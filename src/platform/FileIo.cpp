#include "platform/FileIo.h"

#include "platform/StagedFile.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wexora::files {

namespace {

QByteArray encoded(const QString& path)
{
    return QFile::encodeName(path);
}

} // namespace

int removeStagedLeftovers(const QString& path)
{
    const QFileInfo target(path);
    const QDir folder = target.absoluteDir();
    const QString prefix = target.fileName() + QStringLiteral(".tmp-");
    int removed = 0;
    // The pattern mkostemp fills: six letters or digits after the prefix.
    const QStringList names =
        folder.entryList({prefix + QStringLiteral("??????")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        const QString suffix = name.mid(prefix.size());
        const bool staged = suffix.size() == 6 && std::all_of(suffix.cbegin(), suffix.cend(), [](QChar c) {
                                return c.unicode() < 128 && c.isLetterOrNumber();
                            });
        const QString leftover = folder.filePath(name);
        if (staged && !QFileInfo(leftover).isSymLink() && ::unlink(encoded(leftover).constData()) == 0)
            ++removed;
    }
    return removed;
}

std::expected<QByteArray, IoError> readRegularFile(const QString& path, qint64 maxBytes)
{
    // O_NONBLOCK: opening a pipe with no writer returns at once instead of waiting; it is refused below.
    const int fd = ::open(encoded(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int code = errno;
        return std::unexpected(IoError::fromErrno(QStringLiteral("open"), path, code));
    }
    const auto fail = [&](const QString& operation, int code) {
        ::close(fd);
        return std::unexpected(IoError::fromErrno(operation, path, code));
    };
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        return fail(QStringLiteral("stat"), errno);
    }
    if (!S_ISREG(info.st_mode)) {
        return fail(QStringLiteral("read"), S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
    }
    if (info.st_size > maxBytes) {
        return fail(QStringLiteral("read"), EFBIG);
    }
    // One byte more than the size seen, so the end of the file shows without another allocation (an exact one,
    // not rounded up for growth); a file that grows meanwhile is still read whole, up to the limit.
    QByteArray bytes(static_cast<qsizetype>(info.st_size) + 1, Qt::Uninitialized);
    preferLargePages(bytes.data(), bytes.size());
    qsizetype filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (filled > maxBytes) {
                return fail(QStringLiteral("read"), EFBIG);
            }
            bytes.resize(static_cast<qsizetype>(std::min<qint64>(qint64(filled) * 2, maxBytes + 1)));
        }
        const ssize_t n = ::read(fd, bytes.data() + filled, static_cast<size_t>(bytes.size() - filled));
        if (n > 0) {
            filled += n;
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            return fail(QStringLiteral("read"), errno);
        }
    }
    ::close(fd);
    if (filled > maxBytes) {
        return std::unexpected(IoError::fromErrno(QStringLiteral("read"), path, EFBIG));
    }
    bytes.truncate(filled);
    return bytes;
}

void preferLargePages(char* data, qsizetype size)
{
    constexpr quintptr kLargePage = quintptr(2) << 20;
    // Below a few large pages the faults saved are not worth a system call.
    if (size < qsizetype(4 * kLargePage))
        return;
    const quintptr begin = (reinterpret_cast<quintptr>(data) + kLargePage - 1) & ~(kLargePage - 1);
    const quintptr end = (reinterpret_cast<quintptr>(data) + quintptr(size)) & ~(kLargePage - 1);
    if (end > begin)
        (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

std::expected<void, IoError> replaceFile(const QString& path, QByteArrayView bytes, mode_t mode, FolderSync folderSync)
{
    return replaceFile(path, std::span<const QByteArrayView>(&bytes, 1), mode, folderSync);
}

std::expected<void, IoError> replaceFile(const QString& path, std::span<const QByteArrayView> pieces, mode_t mode,
                                         FolderSync folderSync)
{
    auto staged = StagedFile::write(path, pieces, mode);
    if (!staged) {
        return std::unexpected(staged.error());
    }
    if (auto committed = staged->commit(); !committed) {
        return committed;
    }
    if (folderSync == FolderSync::sync) {
        // The new content is in place either way; a folder that cannot be synced does not undo that.
        (void)syncFolder(QFileInfo(path).absolutePath());
    }
    return {};
}

std::expected<void, QString> saveUserDocument(const QString& path, QByteArrayView bytes)
{
    const auto written = replaceFile(path, bytes, 0644);
    if (!written)
        return std::unexpected(QString::fromLocal8Bit(std::strerror(written.error().error.value())));
    return {};
}

std::expected<void, IoError> makePrivateFolder(const QString& path)
{
    const QFileInfo info(path);
    const QByteArray name = encoded(info.absoluteFilePath());
    struct stat existing {};
    if (::stat(name.constData(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode)) {
            return {};
        }
        return std::unexpected(IoError::fromErrno(QStringLiteral("create folder"), path, ENOTDIR));
    }
    if (::lstat(name.constData(), &existing) == 0) {
        // A link that leads nowhere: not ours to replace.
        return std::unexpected(IoError::fromErrno(QStringLiteral("create folder"), path, ENOTDIR));
    }
    const QString parent = info.absolutePath();
    if (parent != info.absoluteFilePath()) {
        if (auto made = makePrivateFolder(parent); !made) {
            return made;
        }
    }
    if (::mkdir(name.constData(), 0700) != 0) {
        const int code = errno;
        // Another thread or process may have created it meanwhile.
        if (code == EEXIST && ::stat(name.constData(), &existing) == 0 && S_ISDIR(existing.st_mode)) {
            return {};
        }
        return std::unexpected(IoError::fromErrno(QStringLiteral("create folder"), path, code));
    }
    return {};
}

std::expected<void, IoError> syncFolder(const QString& path)
{
    const int fd = ::open(encoded(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        const int code = errno;
        return std::unexpected(IoError::fromErrno(QStringLiteral("open folder"), path, code));
    }
    const bool synced = ::fsync(fd) == 0;
    const int code = errno;
    ::close(fd);
    if (!synced) {
        return std::unexpected(IoError::fromErrno(QStringLiteral("sync folder"), path, code));
    }
    return {};
}

qsizetype writeFully(int fd, QByteArrayView bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, static_cast<size_t>(bytes.size() - done));
        if (n > 0) {
            done += n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            if (n == 0) {
                errno = EIO; // a regular file that takes nothing and reports no error
            }
            break;
        }
    }
    return done;
}

} // namespace wexora::files
