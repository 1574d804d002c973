#pragma once

#include <QObject>
#include <QString>

namespace wexora {

// What one update check found.
struct UpdateCheckResult {
    enum class Kind {
        upToDate,     // the running version is the newest
        newerVersion, // `version` is newer than the running one
        noFeed,       // this installation learns of updates from its package manager
        failed,       // the feed could not be read; `detail` says why, without addresses
    };
    Kind kind = Kind::upToDate;
    QString version;
    QString detail;
    bool userInitiated = false;

    bool operator==(const UpdateCheckResult&) const = default;
};

// The software updater: created and started once, with one automatic-check setting that it keeps itself,
// and a check on request. Results arrive as checkFinished, never inside a call.
class Updater : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Starts the automatic checks when they are on.
    virtual void start() = 0;
    virtual bool automaticallyChecksForUpdates() const = 0;
    // Automatic checking and automatic downloading are set together.
    virtual void setAutomaticUpdates(bool checks, bool downloads) = 0;
    // A check the user asked for.
    virtual void checkForUpdates() = 0;

signals:
    void checkFinished(const wexora::UpdateCheckResult& result);
};

} // namespace wexora
