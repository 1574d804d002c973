#include "platform/SecretServiceKeychain.h"

#include "platform/DeadlineWait.h"
#include "platform/TurnQueue.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDeadlineTimer>
#include <QMap>
#include <algorithm>
#include <functional>
#include <memory>
#include <qt6keychain/keychain.h>

namespace wexora {
namespace {

using StringMap = QMap<QString, QString>;

// QtKeychain runs one job at a time for the whole process, and so do we: one operation (its job and the
// search that confirms it) holds the turn, later calls wait for it in call order. A job we gave up on keeps
// the turn until the keyring answers it, and a call whose time runs out while it waits never starts its job,
// so a write reported as failed can never be carried out later.
TurnQueue& keychainTurns()
{
    // Never destroyed: a job abandoned near the end of the process may still give its turn back.
    static TurnQueue* const turns = new TurnQueue;
    return *turns;
}

// A job that finished, and the turn it holds until this goes; empty when the job did not finish in time (then
// no turn is held).
template <class Job>
class FinishedJob {
public:
    FinishedJob() = default;
    explicit FinishedJob(std::unique_ptr<Job> job) : m_job(std::move(job)) {}
    FinishedJob(FinishedJob&&) noexcept = default;
    FinishedJob& operator=(FinishedJob&&) = delete;
    ~FinishedJob()
    {
        if (m_job) {
            keychainTurns().release();
        }
    }

    explicit operator bool() const { return m_job != nullptr; }
    const Job* operator->() const { return m_job.get(); }

private:
    std::unique_ptr<Job> m_job;
};

// Makes the job for (service, account) and runs it once the turn is ours. A job that ran out of time is
// handed to QtKeychain's auto-delete with the turn: the keyring's late answer still refers to it, so it must
// outlive us, and it gives the turn back when it ends.
template <class Job>
QCoro::Task<FinishedJob<Job>> runJob(QString service, QString account, QDeadlineTimer deadline,
                                     std::function<void(Job&)> configure = {})
{
    auto job = std::make_unique<Job>(service);
    job->setKey(account);
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    if (configure) {
        configure(*job);
    }
    auto turn = keychainTurns().acquire(deadline);
    if (!co_await turn) {
        co_return FinishedJob<Job>();
    }
    if (deadline.hasExpired()) {
        // The turn came as the time ran out: a job started now could only be abandoned.
        keychainTurns().release();
        co_return FinishedJob<Job>();
    }

    DeadlineWait finish(deadline);
    bool finished = false;
    QObject::connect(job.get(), &QKeychain::Job::finished, &finish, [&finish, &finished] {
        finished = true;
        finish.wake();
    });
    job->start();
    auto awaiter = finish.wait();
    co_await awaiter;
    // A job that ended while the deadline's wake-up was on its way still counts as finished.
    if (finished) {
        co_return FinishedJob<Job>(std::move(job));
    }
    QKeychain::Job* late = job.release();
    QObject::connect(late, &QKeychain::Job::finished, late, [] { keychainTurns().release(); });
    late->setAutoDelete(true);
    co_return FinishedJob<Job>();
}

struct ItemSearch {
    enum class Status { answered, noService, failed };
    Status status = Status::failed;
    qsizetype unlocked = 0;
    qsizetype locked = 0;
};

ItemSearch searchResult(const QDBusMessage& reply)
{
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

// The Secret Service hides locked items from lookups and skips them when clearing, and QtKeychain then
// reports "not found" and "deleted". Ask the service directly which items match, locked or not.
QCoro::Task<ItemSearch> searchItems(QString service, QString account, QDeadlineTimer deadline)
{
    qDBusRegisterMetaType<StringMap>();
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("SearchItems"));
    // The attribute names QtKeychain gives its items.
    call << QVariant::fromValue(StringMap{{QStringLiteral("user"), account}, {QStringLiteral("server"), service}});
    const int timeoutMs = static_cast<int>(std::max<qint64>(1, deadline.remainingTime()));
    const QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(call, timeoutMs);
    if (!pending.isFinished()) {
        // The bus itself gives up after timeoutMs; the deadline stands behind it.
        QDBusPendingCallWatcher watcher(pending);
        DeadlineWait answered(deadline);
        QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &answered, [&answered] { answered.wake(); });
        auto awaiter = answered.wait();
        co_await awaiter;
        if (!watcher.isFinished()) {
            co_return ItemSearch();
        }
    }
    const ItemSearch result = searchResult(pending.reply());
    co_return result;
}

} // namespace

SecretServiceKeychain::SecretServiceKeychain(int timeoutMs) : m_timeoutMs(timeoutMs) {}

QCoro::Task<Keychain::ReadResult> SecretServiceKeychain::read(QString service, QString account)
{
    const QDeadlineTimer deadline(m_timeoutMs);
    auto run = runJob<QKeychain::ReadPasswordJob>(service, account, deadline);
    const FinishedJob<QKeychain::ReadPasswordJob> done = co_await run;
    if (done && done->error() == QKeychain::NoError) {
        const ReadResult found(KeychainItem{done->binaryData()});
        co_return found;
    }
    if (!done || done->error() != QKeychain::EntryNotFound) {
        co_return std::unexpected(KeychainError::failed);
    }
    // "Not found" must be certain: an item behind a lock could not be read.
    auto search = searchItems(service, account, deadline);
    const ItemSearch items = co_await search;
    if (items.status == ItemSearch::Status::failed || items.locked > 0) {
        co_return std::unexpected(KeychainError::failed);
    }
    const ReadResult absent(KeychainItem{});
    co_return absent;
}

QCoro::Task<Keychain::Result> SecretServiceKeychain::write(QString service, QString account, QByteArray data)
{
    const QDeadlineTimer deadline(m_timeoutMs);
    // Binary data is stored base64-encoded, so any bytes (NUL included) come back exactly.
    auto run = runJob<QKeychain::WritePasswordJob>(
        service, account, deadline, [data](QKeychain::WritePasswordJob& job) { job.setBinaryData(data); });
    const FinishedJob<QKeychain::WritePasswordJob> done = co_await run;
    if (!done || done->error() != QKeychain::NoError) {
        co_return std::unexpected(KeychainError::failed);
    }
    co_return Result();
}

QCoro::Task<Keychain::Result> SecretServiceKeychain::remove(QString service, QString account)
{
    const QDeadlineTimer deadline(m_timeoutMs);
    auto run = runJob<QKeychain::DeletePasswordJob>(service, account, deadline);
    const FinishedJob<QKeychain::DeletePasswordJob> done = co_await run;
    if (!done || (done->error() != QKeychain::NoError && done->error() != QKeychain::EntryNotFound)) {
        co_return std::unexpected(KeychainError::failed);
    }
    // A locked item survives the delete that reported success.
    auto search = searchItems(service, account, deadline);
    const ItemSearch items = co_await search;
    if (items.status == ItemSearch::Status::failed || items.unlocked + items.locked > 0) {
        co_return std::unexpected(KeychainError::failed);
    }
    co_return Result();
}

} // namespace wexora
