#pragma once

#include "platform/Updater.h"

#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

namespace wexora {

class Preferences;
class SystemLog;

// How long a check may take and when automatic checks run.
struct FeedUpdaterOptions {
    int timeoutMs = 30000;
    int firstCheckDelayMs = 60 * 1000;
    int intervalMs = 24 * 60 * 60 * 1000;
};

// Updates on Linux come with the package that installed the application, so this updater only tells: it
// reads a version feed over https ({"version": "1.2.3"}) and reports whether a newer version exists. It never
// downloads or runs anything. Without a feed (the default build) every check says "noFeed".
//
// The automatic-check setting is kept in the preferences; downloads are never done, so that half of the
// setting is accepted and ignored. Automatic checks run a minute after start and then once a day.
class FeedUpdater final : public Updater {
    Q_OBJECT

public:
    static inline const QString kAutomaticChecksKey = QStringLiteral("updates.automaticChecks");
    static constexpr qint64 kMaxFeedBytes = 64 * 1024;
    // The version is shown to the user; anything longer is not a version.
    static constexpr int kMaxVersionLength = 64;

    using Options = FeedUpdaterOptions;

    // `isOlder(a, b)`: whether version a is lower than version b. A feed that is neither https nor on a
    // loopback host counts as none.
    FeedUpdater(Preferences& preferences, QNetworkAccessManager& network, QUrl feed, QString currentVersion,
                std::function<bool(const QString&, const QString&)> isOlder, SystemLog* log = nullptr,
                Options options = {}, QObject* parent = nullptr);

    void start() override;
    bool automaticallyChecksForUpdates() const override;
    void setAutomaticUpdates(bool checks, bool downloads) override;
    void checkForUpdates() override;

    // The automatic timer's step.
    void automaticCheckDue();
    bool hasFeed() const { return m_feed.isValid(); }
    bool isChecking() const { return !m_reply.isNull(); }

private:
    void check(bool userInitiated);
    void finish(QNetworkReply* reply, bool userInitiated);
    void applySchedule();

    Preferences& m_preferences;
    QNetworkAccessManager& m_network;
    QUrl m_feed;
    QString m_currentVersion;
    std::function<bool(const QString&, const QString&)> m_isOlder;
    SystemLog* m_log;
    Options m_options;
    bool m_started = false;
    QTimer m_timer;
    QPointer<QNetworkReply> m_reply;
    bool m_pendingUserCheck = false; // a user check arrived while an automatic one was running
};

} // namespace wexora
