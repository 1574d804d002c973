#pragma once

#include "platform/WebDataFolders.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <functional>
#include <memory>
#include <optional>

class QWebEngineProfile;

namespace wexora {

// The website data store of an embedded browser: cookies, storage and caches in one Qt WebEngine profile.
//
// Qt WebEngine 6.4 cannot remove local storage or IndexedDB of a profile, so removing all data rotates:
// a fresh profile in a new folder takes over, the pages of the old one are replaced (profileReplaced), the
// old profile is destroyed and its folder deleted, and only then is the completion called. The folder in
// use is recorded in "current" under the root, so the persistent store is found again on the next run and
// a folder left over from an interrupted removal is deleted at start-up.
//
// The profile is opened on first use, not when the store is made: a profile brings the browser engine up,
// which costs memory and start-up time an application that may never show a page should not pay at launch.
class WebDataStore : public QObject {
    Q_OBJECT

public:
    // Persistent, under `rootFolder` (created when missing).
    explicit WebDataStore(QString rootFolder, QObject* parent = nullptr);
    // In memory only: nothing is written to disk.
    static std::unique_ptr<WebDataStore> inMemory(QObject* parent = nullptr);
    ~WebDataStore() override;

    bool isPersistent() const { return m_folders.has_value(); }
    // The profile in use, opened by this first call; pages made on it must be deleted when profileReplaced
    // arrives.
    QWebEngineProfile* profile();
    // Whether a profile has been opened yet.
    bool hasOpenProfile() const { return m_profile != nullptr; }
    // The folder of the profile in use (also before it is opened); empty in memory.
    QString profileFolder() const;

    // Appended, after a blank, to the engine's own user agent of this and every later profile.
    void setUserAgentSuffix(const QString& suffix);

    // Removes every website data type. `completion` runs on the main thread once the old data are gone
    // from disk (for a persistent store), also when the caller no longer exists. Without an open profile
    // none is opened: the recorded folder is deleted from disk all the same.
    void removeAllData(std::function<void()> completion);

signals:
    // A fresh profile took over: every page of `previous` must be deleted before control returns.
    void profileReplaced(QWebEngineProfile* previous, QWebEngineProfile* current);

private:
    struct InMemoryTag {};
    WebDataStore(InMemoryTag, QObject* parent);

    void openProfile();
    void applyUserAgent();
    void deleteWhenQuiet(const QString& folder, std::function<void()> completion);

    std::optional<WebDataFolders> m_folders; // none in memory
    QString m_userAgentSuffix;
    QString m_engineUserAgent;
    std::unique_ptr<QWebEngineProfile> m_profile;
};

} // namespace wexora
