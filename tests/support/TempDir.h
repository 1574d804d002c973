#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

namespace wexora {

// A fresh folder under the system temporary folder, removed with everything in it at scope end.
// Relative paths may name subfolders; they may not leave the folder.
class TempDir {
public:
    TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    bool isValid() const;
    QString path() const;
    // The absolute path for `relative`; empty (and a test failure) when it is absolute or leaves the folder.
    QString filePath(const QString& relative) const;

    // Writes the file, creating missing parent folders. Records a test failure when it cannot.
    bool write(const QString& relative, const QByteArray& contents) const;
    // The file's contents, nullopt when it does not exist or cannot be read.
    std::optional<QByteArray> read(const QString& relative) const;
    bool exists(const QString& relative) const;
    bool makeDir(const QString& relative) const;
    // Names in a folder (files and folders, no "." or ".."), sorted.
    QStringList entries(const QString& relative = QString()) const;

private:
    QTemporaryDir m_dir;
};

} // namespace wexora
