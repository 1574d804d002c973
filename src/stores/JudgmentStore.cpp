#include "stores/JudgmentStore.h"

#include "stores/JudgmentFileDecoder.h"

#include "engine/MessageFingerprint.h"
#include "platform/Clock.h"
#include "platform/Crypto.h"
#include "stores/JudgmentWriteQueue.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <vector>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wexora {

namespace {

// Writes all of `bytes` to a new 0600 file beside `target` and syncs it; the temporary file's path, or none
// (with nothing left behind) when any step fails.
std::optional<QByteArray> writeTemporary(const QString& target, const QByteArray& bytes) {
    QByteArray pattern = QFile::encodeName(target) + ".tmp-XXXXXX";
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);  // mkostemp creates the file with mode 0600
    if (fd < 0) {
        return std::nullopt;
    }
    bool ok = true;
    qsizetype written = 0;
    while (ok && written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (n > 0) {
            written += n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            ok = false;
        }
    }
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (!ok) {
        ::unlink(pattern.constData());
        return std::nullopt;
    }
    return pattern;
}

// The whole content of the regular file at `path`, or none. Anything else there (a folder, a pipe, a
// device) gives none at once: opening a pipe nobody writes to would otherwise block for good.
std::optional<QByteArray> readRegularFile(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(info.st_size));
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            bytes.append(buffer, n);
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            ::close(fd);
            return std::nullopt;
        }
    }
    ::close(fd);
    return bytes;
}

void syncFolder(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

std::shared_ptr<JudgmentStore> JudgmentStore::create(const QString& filePath, const QString& keyMaterial, QString scope,
                                                     const Clock& clock, double writeDelaySeconds) {
    return std::make_shared<JudgmentStore>(Passkey{}, filePath, keyMaterial, std::move(scope), clock,
                                           writeDelaySeconds);
}

JudgmentStore::JudgmentStore(Passkey, const QString& filePath, const QString& keyMaterial, QString scope,
                             const Clock& clock, double writeDelaySeconds)
    : filePath_(filePath),
      key_(deriveKey(keyMaterial)),
      scope_(std::move(scope)),
      clock_(clock),
      writeDelay_(std::max(0.0, writeDelaySeconds)) {
    load();
}

JudgmentStore::~JudgmentStore() {
    // No other owner is left, so nothing else touches the fields now.
    if (queueItem_ != 0) {
        JudgmentWriteQueue::shared().cancel(queueItem_);
    }
}

QByteArray JudgmentStore::deriveKey(const QString& keyMaterial) {
    const auto key = crypto::hkdfSha256(keyMaterial.toUtf8(), QByteArray(keySalt), QByteArray(),
                                        crypto::kAes256KeyLength);
    // HKDF only fails inside OpenSSL; an empty key then makes every seal and open fail: memory only.
    return key ? *key : QByteArray();
}

QString JudgmentStore::judgmentKey(const QString& scope, const QString& text) {
    const QString normalized = splitWords(text).join(QLatin1Char(' '));
    const QString material = QStringLiteral("1|") + scope + QLatin1Char('|') + normalized;
    return crypto::hex(crypto::sha256(material.toUtf8()));
}

bool JudgmentStore::isValid(const StoredJudgment& judgment, const QDateTime& now) const {
    // Strictly younger than 30 days; a date in the future counts as young.
    return judgment.at.msecsTo(now) < validitySeconds * 1000;
}

void JudgmentStore::load() {
    if (filePath_.isEmpty()) {
        return;
    }
    const auto sealed = readRegularFile(filePath_);
    if (!sealed) {
        return;
    }
    const auto plain = crypto::openAesGcm(key_, *sealed);
    if (!plain) {
        return;
    }
    const QDateTime now = clock_.now();
    Entries loaded;
    // The file as this program writes it is read directly; anything else goes through the general decoder.
    if (auto entries = decodeCanonicalJudgmentFile(*plain)) {
        loaded.reserve(static_cast<qsizetype>(entries->size()));
        for (auto& [entryKey, judgment] : *entries) {
            if (isValid(judgment, now))
                loaded.emplace(std::move(entryKey), std::move(judgment));
        }
        std::lock_guard lock(mutex_);
        entries_ = std::move(loaded);
        return;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(*plain, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        return;
    }
    const QJsonObject object = document.object();
    loaded.reserve(object.size());
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        const QJsonValue value = it.value();
        if (!value.isObject()) {
            return;
        }
        auto judgment = StoredJudgment::fromJson(value.toObject());
        if (!judgment) {
            return;
        }
        if (isValid(*judgment, now)) {
            loaded.emplace(it.key(), std::move(*judgment));
        }
    }
    std::lock_guard lock(mutex_);
    entries_ = std::move(loaded);
}

std::optional<StoredJudgment> JudgmentStore::lookup(const QString& text) {
    const QDateTime now = clock_.now();
    std::lock_guard lock(mutex_);
    const auto found = entries_.constFind(judgmentKey(scope_, text));
    if (found == entries_.constEnd() || !isValid(*found, now)) {
        return std::nullopt;
    }
    return *found;
}

void JudgmentStore::store(const StoredJudgment& judgment, const QString& text) {
    StoredJudgment copy = judgment;
    copy.at = clock_.now().toUTC();
    {
        std::lock_guard lock(mutex_);
        entries_[judgmentKey(scope_, text)] = std::move(copy);
        prune();
    }
    scheduleWrite();
}

void JudgmentStore::prune() {
    const qsizetype excess = entries_.size() - maxEntries;
    if (excess <= 0) {
        return;
    }
    std::vector<std::pair<qint64, QString>> byAge;
    byAge.reserve(static_cast<size_t>(entries_.size()));
    for (auto it = entries_.cbegin(); it != entries_.cend(); ++it) {
        byAge.emplace_back(it->at.toMSecsSinceEpoch(), it.key());
    }
    std::nth_element(byAge.begin(), byAge.begin() + excess, byAge.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (qsizetype i = 0; i < excess; ++i) {
        entries_.remove(byAge[static_cast<size_t>(i)].second);
    }
}

void JudgmentStore::removeAll() {
    quint64 waiting = 0;
    {
        std::lock_guard lock(mutex_);
        entries_.clear();
        ++writeTicket_;
        writePending_ = false;
        waiting = std::exchange(queueItem_, 0);
        ++removalGeneration_;
        // Deleted under the lock: a write of the earlier generation either renamed before this (and its file
        // goes now) or checks the generation after it and drops its file.
        if (!filePath_.isEmpty()) {
            ::unlink(QFile::encodeName(filePath_).constData());
        }
    }
    if (waiting != 0) {
        JudgmentWriteQueue::shared().cancel(waiting);
    }
}

int JudgmentStore::count() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(entries_.size());
}

void JudgmentStore::scheduleWrite() {
    if (filePath_.isEmpty()) {
        return;
    }
    quint64 ticket = 0;
    quint64 earlier = 0;
    {
        std::lock_guard lock(mutex_);
        ticket = ++writeTicket_;
        writePending_ = true;
        earlier = std::exchange(queueItem_, 0);
    }
    auto& queue = JudgmentWriteQueue::shared();
    if (earlier != 0) {
        queue.cancel(earlier);
    }
    const auto delay = std::chrono::duration_cast<JudgmentWriteQueue::SteadyClock::duration>(
        std::chrono::duration<double>(writeDelay_));
    std::weak_ptr<JudgmentStore> weak = weak_from_this();
    const quint64 item = queue.schedule(JudgmentWriteQueue::SteadyClock::now() + delay, [weak, ticket] {
        if (const auto self = weak.lock()) {
            self->runScheduledWrite(ticket);
        }
    });
    std::lock_guard lock(mutex_);
    if (writeTicket_ == ticket) {
        queueItem_ = item;
    }
}

void JudgmentStore::runScheduledWrite(quint64 ticket) {
    Snapshot taken;
    {
        std::lock_guard lock(mutex_);
        if (ticket != writeTicket_ || !writePending_) {
            return;  // superseded by a later change or by removeAll
        }
        writePending_ = false;
        queueItem_ = 0;
        taken.entries = entries_;
        taken.generation = removalGeneration_;
    }
    writeNow(taken);
}

JudgmentStore::Snapshot JudgmentStore::snapshot() const {
    std::lock_guard lock(mutex_);
    return Snapshot{entries_, removalGeneration_};
}

bool JudgmentStore::writeNow(const Snapshot& snapshot) {
    if (filePath_.isEmpty()) {
        return false;
    }
    QJsonObject object;
    for (auto it = snapshot.entries.cbegin(); it != snapshot.entries.cend(); ++it) {
        object.insert(it.key(), it->toJson());
    }
    const QByteArray plain = QJsonDocument(object).toJson(QJsonDocument::Compact);
    const auto sealed = crypto::sealAesGcm(key_, plain);
    if (!sealed) {
        return false;
    }
    const QString folder = QFileInfo(filePath_).absolutePath();
    QDir().mkpath(folder);
    const auto temporary = writeTemporary(filePath_, *sealed);
    if (!temporary) {
        return false;
    }
    bool replaced = false;
    {
        std::lock_guard lock(mutex_);
        if (snapshot.generation == removalGeneration_) {
            replaced = ::rename(temporary->constData(), QFile::encodeName(filePath_).constData()) == 0;
        }
    }
    if (!replaced) {
        ::unlink(temporary->constData());
        return false;
    }
    syncFolder(folder);
    completedWrites_.fetch_add(1);
    return true;
}

void JudgmentStore::flush() {
    quint64 item = 0;
    {
        std::lock_guard lock(mutex_);
        item = queueItem_;
    }
    auto& queue = JudgmentWriteQueue::shared();
    if (item != 0) {
        queue.runNow(item);
    }
    queue.waitForDue();
}

}  // namespace wexora
