#include "platform/FeedUpdater.h"

#include "platform/Preferences.h"
#include "platform/SystemLog.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace wexora {

namespace {

const QString kUpdateLogCategory = QStringLiteral("updates");

bool isSecureOrLoopback(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    if (url.scheme() != QLatin1String("http"))
        return false;
    if (url.host() == QLatin1String("localhost"))
        return true;
    const QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}

} // namespace

FeedUpdater::FeedUpdater(Preferences& preferences, QNetworkAccessManager& network, QUrl feed, QString currentVersion,
                         std::function<bool(const QString&, const QString&)> isOlder, SystemLog* log, Options options,
                         QObject* parent)
    : Updater(parent),
      m_preferences(preferences),
      m_network(network),
      m_currentVersion(std::move(currentVersion)),
      m_isOlder(std::move(isOlder)),
      m_log(log),
      m_options(options)
{
    if (!feed.isEmpty()) {
        if (isSecureOrLoopback(feed))
            m_feed = std::move(feed);
        else if (m_log)
            m_log->write(kUpdateLogCategory, SystemLogLevel::warning, QStringLiteral("feed refused: not https"));
    }
    m_timer.setSingleShot(false);
    connect(&m_timer, &QTimer::timeout, this, &FeedUpdater::automaticCheckDue);
}

void FeedUpdater::start()
{
    m_started = true;
    applySchedule();
}

bool FeedUpdater::automaticallyChecksForUpdates() const
{
    const QVariant stored = m_preferences.value(kAutomaticChecksKey);
    return stored.typeId() == QMetaType::Bool ? stored.toBool() : true;
}

void FeedUpdater::setAutomaticUpdates(bool checks, bool)
{
    m_preferences.setValue(kAutomaticChecksKey, checks);
    applySchedule();
}

void FeedUpdater::applySchedule()
{
    if (!m_started || !hasFeed() || !automaticallyChecksForUpdates()) {
        m_timer.stop();
        return;
    }
    if (!m_timer.isActive())
        m_timer.start(m_options.firstCheckDelayMs);
}

void FeedUpdater::automaticCheckDue()
{
    m_timer.setInterval(m_options.intervalMs);
    if (automaticallyChecksForUpdates())
        check(false);
}

void FeedUpdater::checkForUpdates()
{
    check(true);
}

void FeedUpdater::check(bool userInitiated)
{
    if (!hasFeed()) {
        QMetaObject::invokeMethod(
            this,
            [this, userInitiated] {
                emit checkFinished({.kind = UpdateCheckResult::Kind::noFeed, .userInitiated = userInitiated});
            },
            Qt::QueuedConnection);
        return;
    }
    if (isChecking()) {
        // One request at a time; a user's check still gets its own answer from it.
        m_pendingUserCheck = m_pendingUserCheck || userInitiated;
        return;
    }
    QNetworkRequest request(m_feed);
    request.setTransferTimeout(m_options.timeoutMs);
    request.setRawHeader("Accept", "application/json");
    auto* reply = m_network.get(request);
    m_reply = reply;
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > kMaxFeedBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, userInitiated] { finish(reply, userInitiated); });
}

void FeedUpdater::finish(QNetworkReply* reply, bool userInitiated)
{
    reply->deleteLater();
    userInitiated = userInitiated || m_pendingUserCheck;
    m_pendingUserCheck = false;
    UpdateCheckResult result{.userInitiated = userInitiated};
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = reply->error() == QNetworkReply::NoError ? reply->read(kMaxFeedBytes + 1) : QByteArray();
    if (reply->error() != QNetworkReply::NoError && status == 0) {
        result.kind = UpdateCheckResult::Kind::failed;
        result.detail = QStringLiteral("network");
    } else if (status != 200) {
        result.kind = UpdateCheckResult::Kind::failed;
        result.detail = QStringLiteral("status %1").arg(status);
    } else {
        const auto document = QJsonDocument::fromJson(body);
        const auto version = document.object().value(QStringLiteral("version"));
        if (body.size() > kMaxFeedBytes || !document.isObject() || !version.isString() ||
            version.toString().trimmed().isEmpty() || version.toString().size() > kMaxVersionLength) {
            result.kind = UpdateCheckResult::Kind::failed;
            result.detail = QStringLiteral("unreadable feed");
        } else if (m_isOlder(m_currentVersion, version.toString().trimmed())) {
            result.kind = UpdateCheckResult::Kind::newerVersion;
            result.version = version.toString().trimmed();
        } else {
            result.kind = UpdateCheckResult::Kind::upToDate;
        }
    }
    if (result.kind == UpdateCheckResult::Kind::failed && m_log)
        m_log->write(kUpdateLogCategory, SystemLogLevel::warning, QStringLiteral("check failed: ") + result.detail);
    emit checkFinished(result);
}

} // namespace wexora
