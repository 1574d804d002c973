#pragma once

#include <QtCore/QString>

namespace wexora {

// The folders of a persistent website data store, without the browser engine: the root holds one
// "profile-<id>" folder in use, named in the file "current". Making one creates the root, records a new
// folder when none is recorded (or the record is not a name of ours), and deletes every other profile folder
// (left by a removal that was interrupted), so a launch that never opens the engine still sweeps them.
class WebDataFolders {
public:
    explicit WebDataFolders(QString root);

    const QString& root() const { return m_root; }
    const QString& folderName() const { return m_folderName; }
    // The folder in use, under the root.
    QString profileFolder() const;

    // Records a fresh folder as the one in use (before the old one is deleted, so an interrupted removal is
    // finished by the next start) and returns its name.
    QString startNewFolder();
    // Deletes every profile folder but the one in use.
    void deleteStaleFolders() const;

private:
    void recordCurrent(const QString& folderName) const;

    QString m_root;
    QString m_folderName;
};

} // namespace wexora
