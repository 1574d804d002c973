#include "stores/JudgmentStore.h"

#include "stores/JudgmentFileDecoder.h"

#include "engine/MessageFingerprint.h"
#include "platform/Clock.h"
#include "platform/Crypto.h"
#include "platform/FileIo.h"
#include "platform/StagedFile.h"
#include "stores/JudgmentWriteQueue.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <algorithm>
#include <chrono>
#include <vector>

#include <unistd.h>

namespace wexora {

namespace {

// Far beyond a full cache (a few megabytes); a larger file is not read into memory.
constexpr qint64 kMaxFileBytes = 64 * 1024 * 1024;

} // namespace

std::shared_ptr<JudgmentStore> JudgmentStore::create(const QString& filePath, const QString& keyMaterial, QString scope,
                                                     const Clock& clock, double writeDelaySeconds)
{
    return std::make_shared<JudgmentStore>(Passkey{}, filePath, keyMaterial, std::move(scope), clock,
                                           writeDelaySeconds);
}

JudgmentStore::JudgmentStore(Passkey, const QString& filePath, const QString& keyMaterial, QString scope,
                             const Clock& clock, double writeDelaySeconds)
    : m_filePath(filePath),
      m_key(deriveKey(keyMaterial)),
      m_scope(std::move(scope)),
      m_clock(clock),
      m_writeDelay(std::max(0.0, writeDelaySeconds))
{
    load();
}

JudgmentStore::~JudgmentStore()
{
    // No other owner is left, so nothing else touches the fields now.
    if (m_queueItem != 0) {
        JudgmentWriteQueue::shared().cancel(m_queueItem);
    }
}

QByteArray JudgmentStore::deriveKey(const QString& keyMaterial)
{
    const auto key =
        crypto::hkdfSha256(keyMaterial.toUtf8(), QByteArray(kKeySalt), QByteArray(), crypto::kAes256KeyLength);
    // HKDF only fails inside OpenSSL; an empty key then makes every seal and open fail: memory only.
    return key ? *key : QByteArray();
}

QString JudgmentStore::judgmentKey(const QString& scope, const QString& text)
{
    const QString normalized = splitWords(text).join(QLatin1Char(' '));
    const QString material = QStringLiteral("1|") + scope + QLatin1Char('|') + normalized;
    return crypto::hex(crypto::sha256(material.toUtf8()));
}

bool JudgmentStore::isValid(const StoredJudgment& judgment, const QDateTime& now) const
{
    // Strictly younger than 30 days; a date in the future counts as young.
    return judgment.at.msecsTo(now) < kValiditySeconds * 1000;
}

void JudgmentStore::load()
{
    if (m_filePath.isEmpty()) {
        return;
    }
    // Staged copies an interrupted write left behind hold earlier judgments: gone before anything is read.
    files::removeStagedLeftovers(m_filePath);
    const auto sealed = files::readRegularFile(m_filePath, kMaxFileBytes);
    if (!sealed) {
        return;
    }
    const auto plain = crypto::openAesGcm(m_key, *sealed);
    if (!plain) {
        return;
    }
    const QDateTime now = m_clock.now();
    Entries loaded;
    // The file as this program writes it is read directly; anything else goes through the general decoder.
    if (auto entries = decodeCanonicalJudgmentFile(*plain)) {
        loaded.reserve(static_cast<qsizetype>(entries->size()));
        for (auto& [entryKey, judgment] : *entries) {
            if (isValid(judgment, now))
                loaded.emplace(std::move(entryKey), std::move(judgment));
        }
        std::lock_guard lock(m_mutex);
        m_entries = std::move(loaded);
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
    std::lock_guard lock(m_mutex);
    m_entries = std::move(loaded);
}

std::optional<StoredJudgment> JudgmentStore::lookup(const QString& text)
{
    const QDateTime now = m_clock.now();
    std::lock_guard lock(m_mutex);
    const auto found = m_entries.constFind(judgmentKey(m_scope, text));
    if (found == m_entries.constEnd() || !isValid(*found, now)) {
        return std::nullopt;
    }
    return *found;
}

void JudgmentStore::store(const StoredJudgment& judgment, const QString& text)
{
    StoredJudgment copy = judgment;
    copy.at = m_clock.now().toUTC();
    {
        std::lock_guard lock(m_mutex);
        if (m_retired)
            return;
        m_entries[judgmentKey(m_scope, text)] = std::move(copy);
        prune();
    }
    scheduleWrite();
}

void JudgmentStore::prune()
{
    const qsizetype excess = m_entries.size() - kMaxEntries;
    if (excess <= 0) {
        return;
    }
    std::vector<std::pair<qint64, QString>> byAge;
    byAge.reserve(static_cast<size_t>(m_entries.size()));
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        byAge.emplace_back(it->at.toMSecsSinceEpoch(), it.key());
    }
    std::nth_element(byAge.begin(), byAge.begin() + excess, byAge.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (qsizetype i = 0; i < excess; ++i) {
        m_entries.remove(byAge[static_cast<size_t>(i)].second);
    }
}

void JudgmentStore::removeAll()
{
    quint64 waiting = 0;
    {
        std::lock_guard lock(m_mutex);
        m_entries.clear();
        ++m_writeTicket;
        m_writePending = false;
        waiting = std::exchange(m_queueItem, 0);
        ++m_removalGeneration;
        // Deleted under the lock: a write of the earlier generation either renamed before this (and its file
        // goes now) or checks the generation after it and drops its file.
        if (!m_filePath.isEmpty()) {
            ::unlink(QFile::encodeName(m_filePath).constData());
        }
    }
    if (waiting != 0) {
        JudgmentWriteQueue::shared().cancel(waiting);
    }
}

void JudgmentStore::retire()
{
    {
        std::lock_guard lock(m_mutex);
        m_retired = true;
    }
    removeAll();
}

int JudgmentStore::count() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_entries.size());
}

void JudgmentStore::scheduleWrite()
{
    if (m_filePath.isEmpty()) {
        return;
    }
    quint64 ticket = 0;
    quint64 earlier = 0;
    {
        std::lock_guard lock(m_mutex);
        ticket = ++m_writeTicket;
        m_writePending = true;
        earlier = std::exchange(m_queueItem, 0);
    }
    auto& queue = JudgmentWriteQueue::shared();
    if (earlier != 0) {
        queue.cancel(earlier);
    }
    const auto delay = std::chrono::duration_cast<JudgmentWriteQueue::SteadyClock::duration>(
        std::chrono::duration<double>(m_writeDelay));
    std::weak_ptr<JudgmentStore> weak = weak_from_this();
    const quint64 item = queue.schedule(JudgmentWriteQueue::SteadyClock::now() + delay, [weak, ticket] {
        if (const auto self = weak.lock()) {
            self->runScheduledWrite(ticket);
        }
    });
    std::lock_guard lock(m_mutex);
    if (m_writeTicket == ticket) {
        m_queueItem = item;
    }
}

void JudgmentStore::runScheduledWrite(quint64 ticket)
{
    Snapshot taken;
    {
        std::lock_guard lock(m_mutex);
        if (ticket != m_writeTicket || !m_writePending) {
            return; // superseded by a later change or by removeAll
        }
        m_writePending = false;
        m_queueItem = 0;
        taken.entries = m_entries;
        taken.generation = m_removalGeneration;
    }
    writeNow(taken);
}

JudgmentStore::Snapshot JudgmentStore::snapshot() const
{
    std::lock_guard lock(m_mutex);
    return Snapshot{m_entries, m_removalGeneration};
}

bool JudgmentStore::writeNow(const Snapshot& snapshot)
{
    if (m_filePath.isEmpty()) {
        return false;
    }
    QJsonObject object;
    for (auto it = snapshot.entries.cbegin(); it != snapshot.entries.cend(); ++it) {
        object.insert(it.key(), it->toJson());
    }
    const QByteArray plain = QJsonDocument(object).toJson(QJsonDocument::Compact);
    const auto sealed = crypto::sealAesGcm(m_key, plain);
    // A file load() would refuse is never written: the previous one stays.
    if (!sealed || sealed->size() > kMaxFileBytes) {
        return false;
    }
    const QString folder = QFileInfo(m_filePath).absolutePath();
    (void)files::makePrivateFolder(folder); // when it fails, so does the staging below
    auto staged = StagedFile::write(m_filePath, *sealed, 0600);
    if (!staged) {
        return false;
    }
    bool replaced = false;
    {
        std::lock_guard lock(m_mutex);
        if (snapshot.generation == m_removalGeneration) {
            replaced = staged->commit().has_value();
        }
    }
    if (!replaced) {
        return false; // the staged file removes its temporary
    }
    (void)files::syncFolder(folder);
    m_completedWrites.fetch_add(1);
    return true;
}

void JudgmentStore::flush()
{
    quint64 item = 0;
    {
        std::lock_guard lock(m_mutex);
        item = m_queueItem;
    }
    auto& queue = JudgmentWriteQueue::shared();
    if (item != 0) {
        queue.runNow(item);
    }
    queue.waitForDue();
}

} // namespace wexora
