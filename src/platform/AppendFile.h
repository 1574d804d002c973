#pragma once

#include "platform/IoError.h"

#include <QtCore/QByteArrayView>
#include <QtCore/QString>

#include <expected>

#include <sys/types.h>

namespace wexora {

// A regular file open for appending lines (O_APPEND): each line goes out in one write, so several threads or
// processes appending to the same file never overwrite each other's lines nor split them. One object is used by
// one thread at a time.
class AppendFile {
public:
    // Opens the regular file at `path`, creating it with `mode`. A pipe or device there is refused at once,
    // without blocking. A last line an earlier run could not finish (a crash, a full disk) is closed with a
    // newline, so appended lines start on their own line. (Opened while another process appends, a line still
    // being written can look unfinished: the cost is an empty line, never a split one.)
    static std::expected<AppendFile, IoError> open(const QString& path, mode_t mode = 0600);

    AppendFile(AppendFile&& other) noexcept;
    AppendFile& operator=(AppendFile&& other) noexcept;
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;
    ~AppendFile();

    // Appends `line` (which holds no newline) and a newline. When the disk takes only part of it (full), the
    // error comes back and the next line begins with a newline, so the torn one stays on a line of its own.
    std::expected<void, IoError> appendLine(QByteArrayView line);

    QString path() const { return m_path; }

private:
    AppendFile(QString path, int fd);

    QString m_path;
    int m_fd = -1;
    bool m_lineTorn = false; // the last write stopped mid-line
};

} // namespace wexora
