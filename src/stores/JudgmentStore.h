#pragma once

#include "engine/JudgmentCache.h"
#include "engine/StoredJudgment.h"

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

namespace wexora {

class Clock;

// The model's judgments of incoming messages, kept for 30 days in one sealed file per account: AES-256-GCM
// (nonce || ciphertext || tag) over the compact JSON map from entry key to StoredJudgment, under a key
// derived with HKDF-SHA-256 from the account's secret text. A file that cannot be opened or decoded (absent,
// not a regular file, over 64 MiB, short, altered, another key, bad JSON) gives an empty cache and stays until
// the next write replaces it.
//
// Changes are written as a whole, off the calling thread, on JudgmentWriteQueue after `writeDelay` without a
// further change (trailing debounce). Every write is atomic (a StagedFile: a 0600 temporary file, synced,
// renamed over the old one, then the folder synced), so a failed or interrupted write leaves the previous file
// whole. removeAll() bumps a removal generation that each write checks under the lock right before its rename: a
// write that took its snapshot before the removal never recreates the file afterwards.
//
// Only ever owned through a shared_ptr (see create()); a write still waiting when the last owner lets go is
// dropped. lookup, store, removeAll and count are called from the main thread; none of them touches the disk
// but removeAll, which deletes the file.
class JudgmentStore final : public JudgmentCache, public std::enable_shared_from_this<JudgmentStore> {
    struct Passkey {};

public:
    static constexpr int kMaxEntries = 5000;
    static constexpr qint64 kValiditySeconds = 2'592'000; // 30 days
    // The fixed HKDF salt: the same in every build, or earlier files no longer open.
    static constexpr const char kKeySalt[] = "Quendlewarrow.judgments.v1";
    static_assert(sizeof(kKeySalt) - 1 == 26);

    // `filePath` empty: memory only, nothing is ever read or written. `clock` must outlive the store.
    static std::shared_ptr<JudgmentStore> create(const QString& filePath, const QString& keyMaterial, QString scope,
                                                 const Clock& clock, double writeDelaySeconds);

    JudgmentStore(Passkey, const QString& filePath, const QString& keyMaterial, QString scope, const Clock& clock,
                  double writeDelaySeconds);
    ~JudgmentStore() override;
    JudgmentStore(const JudgmentStore&) = delete;
    JudgmentStore& operator=(const JudgmentStore&) = delete;

    // The judgment of the text when it was stored less than 30 days ago. A hit does not extend its life.
    std::optional<StoredJudgment> lookup(const QString& text) override;
    // Stores a copy dated now(), keeps at most kMaxEntries (the oldest go first) and schedules a write.
    void store(const StoredJudgment& judgment, const QString& text) override;
    // Empties the cache, cancels a waiting write, stops one under way from landing, and deletes the file.
    void removeAll();
    // removeAll, and every later store is ignored: an analysis that was under way when its account's data were
    // erased must not write a judgment, in memory or on disk, after the erase.
    void retire();
    int count() const;

    // Runs a waiting write at once and returns when it, and any write under way, has finished.
    void flush();

    // What one write puts on disk: the entries as they were, and the removal generation they belong to.
    struct Snapshot {
        QHash<QString, StoredJudgment> entries;
        quint64 generation = 0;
    };
    // Copies the entries under the lock.
    Snapshot snapshot() const;
    // Seals the snapshot and atomically replaces the file with it, unless removeAll ran since the snapshot
    // was taken. Runs on the write queue; tests call it directly. True when the file was replaced.
    bool writeNow(const Snapshot& snapshot);
    // Writes that replaced the file since creation.
    int completedWrites() const { return m_completedWrites.load(); }
    QString filePath() const { return m_filePath; }

    // Lower-case hex SHA-256 of "1|<scope>|<the text's words joined by single spaces>".
    static QString judgmentKey(const QString& scope, const QString& text);
    // HKDF-SHA-256 of the UTF-8 of the key material with kKeySalt, empty info, 32 bytes.
    static QByteArray deriveKey(const QString& keyMaterial);

private:
    using Entries = QHash<QString, StoredJudgment>;

    void load();
    void prune(); // under m_mutex
    void scheduleWrite();
    void runScheduledWrite(quint64 ticket);
    bool isValid(const StoredJudgment& judgment, const QDateTime& now) const;

    const QString m_filePath;
    const QByteArray m_key;
    const QString m_scope;
    const Clock& m_clock;
    const double m_writeDelay;

    mutable std::mutex m_mutex; // guards everything below but the counter
    Entries m_entries;
    quint64 m_writeTicket = 0; // the ticket of the write that may still run; older ones are void
    bool m_writePending = false;
    quint64 m_queueItem = 0;         // the waiting write's id on the queue, 0 when none
    quint64 m_removalGeneration = 0; // bumped by removeAll; a write of an older generation never lands
    bool m_retired = false;
    std::atomic<int> m_completedWrites{0};
};

} // namespace wexora
