#include "platform/SecretServiceKeychain.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QMap>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <qt6keychain/keychain.h>

namespace wexora {
namespace {

using StringMap = QMap<QString, QString>;

// QtKeychain runs one job at a time. A job we gave up on still holds that slot until the keyring answers;
// later jobs wait for it (within their own time-out) instead of queueing behind it, so a write that was
// reported as failed can never be carried out later.
QPointer<QKeychain::Job>& abandonedJob()
{
    static QPointer<QKeychain::Job> job;
    return job;
}

bool waitForAbandonedJob(const QDeadlineTimer& deadline)
{
    QPointer<QKeychain::Job>& abandoned = abandonedJob();
    if (abandoned.isNull()) {
        return true;
    }
    QEventLoop loop;
    QObject::connect(abandoned.data(), &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(std::max<qint64>(0, deadline.remainingTime()));
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return abandoned.isNull();
}

// Runs the job until it finishes or the deadline passes; true when it finished. A job that times out is
// handed to QtKeychain's auto-delete: the keyring's late answer still refers to it, so it must outlive us.
template <class Job>
bool runJob(std::unique_ptr<Job>& job, const QDeadlineTimer& deadline)
{
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    if (!waitForAbandonedJob(deadline)) {
        return false;
    }

    bool finished = false;
    QEventLoop loop;
    QObject::connect(job.get(), &QKeychain::Job::finished, &loop, [&finished, &loop] {
        finished = true;
        loop.quit();
    });
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(std::max<qint64>(0, deadline.remainingTime()));
    job->start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);

    if (!finished) {
        QKeychain::Job* late = job.release();
        abandonedJob() = late;
        QObject::connect(late, &QKeychain::Job::finished, late, [] { abandonedJob().clear(); });
        late->setAutoDelete(true);
    }
    return finished;
}

struct ItemSearch {
    enum class Status { answered, noService, failed };
    Status status = Status::failed;
    qsizetype unlocked = 0;
    qsizetype locked = 0;
};

// The Secret Service hides locked items from lookups and skips them when clearing, and QtKeychain then
// reports "not found" and "deleted". Ask the service directly which items match, locked or not.
ItemSearch searchItems(const QString& service, const QString& account, const QDeadlineTimer& deadline)
{
    qDBusRegisterMetaType<StringMap>();
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("SearchItems"));
    // The attribute names QtKeychain gives its items.
    call << QVariant::fromValue(StringMap{{QStringLiteral("user"), account}, {QStringLiteral("server"), service}});
    const int timeoutMs = static_cast<int>(std::max<qint64>(1, deadline.remainingTime()));
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, timeoutMs);

    ItemSearch result;
    if (reply.type() == QDBusMessage::ErrorMessage) {
        // No Secret Service on the bus: QtKeychain answered from another keyring, which has no such lock.
        const QString name = reply.errorName();
        if (name == QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown") ||
            name == QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner")) {
            result.status = ItemSearch::Status::noService;
        }
        return result;
    }
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2) {
        return result;
    }
    result.status = ItemSearch::Status::answered;
    result.unlocked = qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(0)).size();
    result.locked = qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(1)).size();
    return result;
}

} // namespace

SecretServiceKeychain::SecretServiceKeychain(int timeoutMs) : m_timeoutMs(timeoutMs) {}

std::expected<std::optional<QByteArray>, KeychainError> SecretServiceKeychain::read(const QString& service,
                                                                                    const QString& account)
{
    const QDeadlineTimer deadline(m_timeoutMs);
    auto job = std::make_unique<QKeychain::ReadPasswordJob>(service);
    job->setKey(account);
    if (!runJob(job, deadline)) {
        return std::unexpected(KeychainError::failed);
    }
    if (job->error() == QKeychain::NoError) {
        return std::optional<QByteArray>(job->binaryData());
    }
    if (job->error() != QKeychain::EntryNotFound) {
        return std::unexpected(KeychainError::failed);
    }
    // "Not found" must be certain: an item behind a lock could not be read.
    const ItemSearch search = searchItems(service, account, deadline);
    if (search.status == ItemSearch::Status::failed || search.locked > 0) {
        return std::unexpected(KeychainError::failed);
    }
    return std::optional<QByteArray>();
}

std::expected<void, KeychainError> SecretServiceKeychain::write(const QString& service, const QString& account,
                                                                const QByteArray& data)
{
    const QDeadlineTimer deadline(m_timeoutMs);
    auto job = std::make_unique<QKeychain::WritePasswordJob>(service);
    job->setKey(account);
    // Binary data is stored base64-encoded, so any bytes (NUL included) come back exactly.
    job->setBinaryData(data);
    if (!runJob(job, deadline) || job->error() != QKeychain::NoError) {
        return std::unexpected(KeychainError::failed);
    }
    return {};
}

std::expected<void, KeychainError> SecretServiceKeychain::remove(const QString& service, const QString& account)
{
    const QDeadlineTimer deadline(m_timeoutMs);
    auto job = std::make_unique<QKeychain::DeletePasswordJob>(service);
    job->setKey(account);
    if (!runJob(job, deadline)) {
        return std::unexpected(KeychainError::failed);
    }
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound) {
        return std::unexpected(KeychainError::failed);
    }
    // A locked item survives the delete that reported success.
    const ItemSearch search = searchItems(service, account, deadline);
    if (search.status == ItemSearch::Status::failed || search.unlocked + search.locked > 0) {
        return std::unexpected(KeychainError::failed);
    }
    return {};
}

} // namespace wexora
