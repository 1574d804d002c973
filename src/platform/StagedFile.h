#pragma once

#include "platform/IoError.h"

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QString>

#include <expected>
#include <span>

#include <sys/types.h>

namespace wexora {

// A file's new content, written and synced to a temporary file beside it ("<target>.tmp-XXXXXX"), waiting to
// replace it. The two steps are apart so a caller can decide under its own lock, right before the rename,
// whether the content may still land. A staged file that is never committed is removed when it goes away.
class StagedFile {
public:
    // Writes `bytes` to a new temporary file with `mode` beside `target` and syncs it; on failure nothing is
    // left behind.
    static std::expected<StagedFile, IoError> write(const QString& target, QByteArrayView bytes, mode_t mode = 0600);
    // The same with the content given as consecutive pieces, so a large part of it need not be copied into one
    // buffer first.
    static std::expected<StagedFile, IoError> write(const QString& target, std::span<const QByteArrayView> pieces,
                                                    mode_t mode = 0600);

    StagedFile(StagedFile&& other) noexcept;
    StagedFile& operator=(StagedFile&& other) noexcept;
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;
    ~StagedFile();

    // Renames the temporary file over the target in one step (the target is whole, old or new, at any moment).
    // The folder is not synced here, so the step stays short under a caller's lock: see files::syncFolder.
    std::expected<void, IoError> commit();

    QString target() const { return m_target; }
    // The temporary file's path; empty once committed.
    QByteArray temporaryPath() const { return m_temporary; }

private:
    StagedFile(QString target, QByteArray temporary);
    void discard();

    QString m_target;
    QByteArray m_temporary; // encoded path, empty once committed or moved from
};

} // namespace wexora
