#pragma once

#include "platform/IoError.h"

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QString>

#include <expected>
#include <span>

#include <sys/types.h>

// The ways this program reads and writes whole files, in one place so every store keeps the same guarantees.
namespace wexora::files {

// The whole content of the regular file at `path`. Anything else there (a folder, a pipe, a device) is refused
// at once, without blocking: opening a pipe nobody writes to would otherwise wait for good. A file larger than
// `maxBytes` is refused too (EFBIG), so a damaged or hostile file cannot exhaust memory.
std::expected<QByteArray, IoError> readRegularFile(const QString& path, qint64 maxBytes);

// Whether a replacement syncs the folder after its rename. Without it the content is still synced before the
// rename, so a power cut can at worst bring back the previous file, whole.
enum class FolderSync { sync, skip };

// Replaces the file at `path` with `bytes` atomically: a temporary file beside it with `mode`, written, synced,
// renamed over the old one, then (FolderSync::sync) the folder synced so the rename survives a power cut. When any
// step fails the old file stays whole and no temporary is left behind. A symbolic link at `path` is replaced, not
// followed.
std::expected<void, IoError> replaceFile(const QString& path, QByteArrayView bytes, mode_t mode = 0600,
                                         FolderSync folderSync = FolderSync::sync);
// The same with the content as consecutive pieces (a large one written from where it lies, not copied).
std::expected<void, IoError> replaceFile(const QString& path, std::span<const QByteArrayView> pieces,
                                         mode_t mode = 0600, FolderSync folderSync = FolderSync::sync);

// Removes what interrupted replacements of `path` left beside it: the temporary files "<name>.tmp-XXXXXX"
// replaceFile stages its content in, which a crash before the rename leaves behind, whole copies of some
// earlier content. Only regular files of exactly that pattern go. The number removed.
int removeStagedLeftovers(const QString& path);

// Saves a document the user asked for (an export, a picture) at the path they chose: replaced whole as above,
// readable as any file they save (0644). On failure, the system's own reason ("Permission denied", …).
std::expected<void, QString> saveUserDocument(const QString& path, QByteArrayView bytes);

// Creates the folder and every missing parent with mode 0700, as the XDG base-directory rules ask; existing
// folders keep their modes. Fails when something that is not a folder is in the way.
std::expected<void, IoError> makePrivateFolder(const QString& path);

// Syncs the folder's entries (a rename in it) to disk. File systems that cannot sync folders report EINVAL.
std::expected<void, IoError> syncFolder(const QString& path);

// Asks the kernel to back the untouched memory of a large buffer with large pages. Filling tens of megabytes of
// small pages costs a fault and a TLB entry per 4 KiB, which on virtual machines made reading a 40 MB file take
// ten to thirty times as long as the copy itself. Only advice: smaller buffers and refusals change nothing.
void preferLargePages(char* data, qsizetype size);

// Writes all of `bytes` to the descriptor, retrying after interruptions and short writes. The number of bytes
// written: fewer when the system refused the rest, and errno then says why.
qsizetype writeFully(int fd, QByteArrayView bytes);

} // namespace wexora::files
