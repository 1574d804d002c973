#include "platform/StagedFile.h"

#include "platform/FileIo.h"

#include <QtCore/QFile>

#include <cerrno>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace wexora {

StagedFile::StagedFile(QString target, QByteArray temporary)
    : m_target(std::move(target)), m_temporary(std::move(temporary))
{}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : m_target(std::move(other.m_target)), m_temporary(std::exchange(other.m_temporary, QByteArray()))
{}

StagedFile& StagedFile::operator=(StagedFile&& other) noexcept
{
    if (this != &other) {
        discard();
        m_target = std::move(other.m_target);
        m_temporary = std::exchange(other.m_temporary, QByteArray());
    }
    return *this;
}

StagedFile::~StagedFile()
{
    discard();
}

void StagedFile::discard()
{
    if (!m_temporary.isEmpty()) {
        ::unlink(m_temporary.constData());
        m_temporary.clear();
    }
}

std::expected<StagedFile, IoError> StagedFile::write(const QString& target, QByteArrayView bytes, mode_t mode)
{
    return write(target, std::span<const QByteArrayView>(&bytes, 1), mode);
}

std::expected<StagedFile, IoError> StagedFile::write(const QString& target, std::span<const QByteArrayView> pieces,
                                                     mode_t mode)
{
    QByteArray pattern = QFile::encodeName(target) + ".tmp-XXXXXX";
    // mkostemp creates the file with mode 0600 whatever the umask, so the content is never readable by others.
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        const int code = errno;
        return std::unexpected(IoError::fromErrno(QStringLiteral("create"), target, code));
    }
    const auto fail = [&](const QString& operation, int code) {
        ::close(fd);
        ::unlink(pattern.constData());
        return std::unexpected(IoError::fromErrno(operation, target, code));
    };
    if ((mode & 07777) != 0600 && ::fchmod(fd, mode & 07777) != 0) {
        return fail(QStringLiteral("chmod"), errno);
    }
    for (const QByteArrayView bytes : pieces) {
        if (files::writeFully(fd, bytes) != bytes.size()) {
            return fail(QStringLiteral("write"), errno);
        }
    }
    // The data and what reading it back needs (the size); timestamps may follow later.
    if (::fdatasync(fd) != 0) {
        return fail(QStringLiteral("sync"), errno);
    }
    if (::close(fd) != 0) {
        const int code = errno;
        ::unlink(pattern.constData());
        return std::unexpected(IoError::fromErrno(QStringLiteral("close"), target, code));
    }
    return StagedFile(target, std::move(pattern));
}

std::expected<void, IoError> StagedFile::commit()
{
    if (m_temporary.isEmpty()) {
        return std::unexpected(IoError::fromErrno(QStringLiteral("rename"), m_target, ENOENT));
    }
    if (::rename(m_temporary.constData(), QFile::encodeName(m_target).constData()) != 0) {
        const int code = errno;
        return std::unexpected(IoError::fromErrno(QStringLiteral("rename"), m_target, code));
    }
    m_temporary.clear();
    return {};
}

} // namespace wexora
