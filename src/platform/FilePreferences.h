#pragma once

#include "platform/Preferences.h"

#include <QDateTime>
#include <QMap>
#include <atomic>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace wexora {

class SystemLog;
class Clock;

// One JSON file per domain ("<folder>/<domain>.json", {"version":1,"values":{key: typed value}} with the
// typed values of plist::toJson), replaced atomically (files::replaceFile, mode 0600) on every change; the folder
// is created with mode 0700 on the first write. A domain file linked into the folder is written at the link's end,
// and one its owner made read-only is not written. Setting a key to the value the file already holds writes
// nothing.
//
// A file that cannot be read or decoded is moved aside ("<domain>.json.corrupt-<yyyyMMddTHHmmssZ>", with
// "-2", "-3", … when that name is taken), logged, and the domain starts empty. When such a file cannot even
// be moved aside, it is left untouched: the domain runs from memory, every write of it returns false and is
// logged, and each later write first retries moving the file aside; only once that succeeds is the domain
// written again. So a file this class could not read is never overwritten.
//
// Reader and writer share one size limit (kMaxFileBytes unless given): a change that would make the file larger
// is refused (false, logged) and neither memory nor the file changes, so the file is never one the next start
// would refuse. Staged copies that an interrupted write left beside this domain's file are removed when the
// domain is first read.
//
// A write that fails returns false and is logged; the new value stays in memory (the running application
// stays consistent) and the next change writes the whole domain again. Replacing another domain also moves
// an undecodable file of that domain aside before writing.
//
// With deferred writes (the running application's choice), a change of this domain updates memory, where
// every read sees it at once, and a writer thread replaces the file soon after, coalescing the changes made
// meanwhile into one write; setValue then only fails for a value or key that cannot be stored or a domain that
// is blocked as above. A failed write is logged and the next change writes everything again. flush() and the
// destructor wait until memory is on disk, so a normal quit loses nothing; a crash loses at most the changes
// of the last moments, and the file always holds one whole earlier state (the replace is atomic). Other
// domains are always written at once.
//
// Keep one object per domain in a process: this domain is cached after the first read; other domains are
// read from disk on each call. Thread-safe; the log and the clock are never called with the lock held.
//
// The first read can be done ahead (`Preread`): the file is read and decoded on a thread of its own from the
// process's first moments, and the object given it takes that result at its first use, waiting only for what is
// left of it. A preread only reads: leftovers, damage and writes are handled at the first use as without one.
// Its result is taken only while the file is still the one it read (same file, size and change time); otherwise,
// or when it could not decode the file, the first use reads the file itself (so damage is kept aside and logged
// as always).
//
// A value whose stored form is large (kLazyValueBytes and more: a draft list, years of statistics) is not decoded
// when the file is read: the file's structure is checked whole, the small values are decoded, and the large one
// is kept as its stored bytes until its key is first read, which decodes it on the reading thread (isUndecoded
// tells a caller that can read it elsewhere). Until the value is replaced, writes copy its stored bytes as they
// are. A stored value that turns out not to decode then is damage: the file as read is kept aside (a copy, named
// as above), logged, and the key dropped; when the copy cannot be made the key reads as absent and the stored
// bytes stay in the file.
class FilePreferences final : public Preferences {
public:
    enum class Writes { immediate, deferred };
    // The largest file a domain may have, read or written: far beyond any real domain, and what a damaged or
    // hostile file may make the reader load into memory at most.
    static constexpr qint64 kMaxFileBytes = qint64(64) << 20;
    // Stored values this large are decoded only when first read.
    static constexpr qsizetype kLazyValueBytes = qsizetype(256) << 10;

    // A value still in its stored form: a span of the file it was read from (shared, not copied).
    struct RawValue {
        QByteArray file;
        qsizetype offset = 0;
        qsizetype length = 0;
        bool decoded = false; // the decoded value is in memory too; the stored bytes still encode it
        bool damaged = false; // it did not decode and could not be kept aside: reads as absent, written as it is
        QByteArrayView bytes() const { return QByteArrayView(file).sliced(offset, length); }
    };
    using RawValues = QMap<QString, RawValue>;

    class Preread {
    public:
        // Starts reading "<folder>/<domain>.json" on a thread of its own.
        Preread(QString folder, QString domain, qint64 maxFileBytes = kMaxFileBytes);
        // Waits for the thread when nobody took its result.
        ~Preread();
        // Waits until the file is read (at once once it has been taken).
        void waitUntilRead() const;
        Preread(const Preread&) = delete;
        Preread& operator=(const Preread&) = delete;

    private:
        friend class FilePreferences;
        // A file's identity and state as stat gives them; a replaced or changed file differs.
        struct Stamp {
            bool exists = false; // false: nothing at all at the path
            quint64 device = 0;
            quint64 inode = 0;
            qint64 size = 0;
            qint64 modified = 0; // nanoseconds
            qint64 changed = 0;  // nanoseconds
            bool operator==(const Stamp&) const = default;
        };
        struct Result {
            bool usable = false; // decoded whole, or absent, and the file did not change while it was read
            Stamp stamp;
            QVariantMap values;
            RawValues raw;
            qint64 bytes = 0;
        };
        // None when something is at the path that stat cannot follow (a dangling link, a folder it may not enter).
        static std::optional<Stamp> stampOf(const QString& path);

        QString m_path;
        qint64 m_maxFileBytes;
        std::future<Result> m_result;
    };

    FilePreferences(QString folder, QString domain, QString standardDomain, SystemLog* log = nullptr,
                    const Clock* clock = nullptr, Writes writes = Writes::immediate,
                    qint64 maxFileBytes = kMaxFileBytes, std::shared_ptr<Preread> preread = nullptr);
    ~FilePreferences() override;
    FilePreferences(const FilePreferences&) = delete;
    FilePreferences& operator=(const FilePreferences&) = delete;

    QString domainName() const override;
    bool isStandard() const override;
    QVariant value(const QString& key) const override;
    bool contains(const QString& key) const override;
    bool isUndecoded(const QString& key) const override;
    bool setValue(const QString& key, const QVariant& value) override;
    void removeValue(const QString& key) override;
    QVariantMap dictionary() const override;
    std::optional<QVariantMap> persistentDomain(const QString& name) const override;
    bool setPersistentDomain(const QString& name, const QVariantMap& contents) override;

    // Empty when the name is not a valid domain name.
    QString fileForDomain(const QString& name) const;
    // Waits until every change of this domain made so far is written (deferred writes; at once otherwise).
    // False when the last write of the domain failed.
    bool flush();
    // The size of this domain's file as it stands in memory (what the next write writes).
    qint64 fileBytes() const;
    QStringList filesKeptAside() const override;
    void discardLeftovers() override;

private:
    enum class FileState { absent, loaded, movedAside, blocked };
    struct Loaded {
        FileState state = FileState::absent;
        QVariantMap values;
        RawValues raw;    // large values not decoded yet (only with lazy loading)
        qint64 bytes = 0; // the file's size when loaded
    };
    // Warnings gathered under the lock and logged once it is released.
    using Notes = std::vector<QString>;

    // `lazy`: large values are left in their stored form.
    Loaded load(const QString& name, const QDateTime& now, Notes& notes, bool lazy = false) const;
    // Decodes a value still in its stored form (lock not held); damage is kept aside and the key dropped.
    QVariant decodeRaw(const QString& key, const RawValue& raw, Notes& notes) const;
    // Decodes every stored value not decoded yet (lock not held).
    void decodeAllRaw(Notes& notes) const;
    // What the entry of `key` takes in the file as it stands; 0 when absent. Lock held.
    qint64 storedEntryBytes(const QString& key) const;
    // Keeps the file as read aside, for a value in it that did not decode. Lock held.
    bool keepCopyAside(const QByteArray& file, const QDateTime& now, Notes& notes) const;
    // The preread's result when it still stands for the file; waits for it. Lock held.
    std::optional<Loaded> takePreread() const;
    bool moveAside(const QString& path, const QDateTime& now, Notes& notes) const;
    bool write(const QString& name, const QVariantMap& contents, const RawValues& raw, Notes& notes) const;
    void ensureLoaded(const QDateTime& now, Notes& notes) const;
    bool persistOwn(const QDateTime& now, Notes& notes);
    // Deferred writes: hands the domain to the writer thread (lock held); false only when it is blocked.
    bool schedulePersist(const QDateTime& now, Notes& notes);
    bool clearBlock(const QDateTime& now, Notes& notes);
    // The file's size with `key` set to `value` (none: removed); lock held.
    qint64 sizeWith(const QString& key, const QVariant* value) const;
    void runWriter();
    QDateTime now() const;
    void report(const Notes& notes) const;
    // `read` under the lock once the domain is loaded; what loading noted is reported after the lock is let go.
    template <typename Read>
    auto readLoaded(Read read) const
    {
        const QDateTime when = m_loaded.load() ? QDateTime() : now();
        Notes notes;
        decltype(read()) result{};
        {
            std::lock_guard lock(m_mutex);
            ensureLoaded(when, notes);
            result = read();
        }
        report(notes);
        return result;
    }

    QString m_folder;
    QString m_domain;
    QString m_standardDomain;
    SystemLog* m_log;
    const Clock* m_clock;
    const qint64 m_maxFileBytes;
    mutable std::mutex m_mutex;
    mutable QStringList m_keptAside;               // files of unreadable domains moved aside by this object
    mutable qint64 m_encodedBytes = 0;             // this domain's compact encoding, kept up to date with every change
    mutable std::optional<QVariantMap> m_contents; // this domain, loaded on first use
    mutable RawValues m_raw;                       // its large values as stored; absent from m_contents until decoded
    mutable bool m_present = false;                // the domain exists (on disk, or written since)
    mutable bool m_blocked = false;                // an unreadable file that could not be moved aside is in the way
    bool m_unsaved = false; // the last write of this domain failed: memory holds more than the file
    mutable std::atomic<bool> m_loaded{false};
    mutable std::shared_ptr<Preread> m_preread; // taken (and dropped) at the first read of this domain

    const Writes m_writes;
    std::condition_variable m_wake;    // the writer: a change is waiting, or the object is going away
    std::condition_variable m_written; // flush(): the writer caught up
    quint64 m_changes = 0;             // changes of this domain made in memory
    quint64 m_writtenChanges = 0;      // of those, how many the writer has finished with
    bool m_lastWriteOk = true;
    bool m_stopping = false;
    bool m_writing = false; // the writer is replacing the file right now
    std::thread m_writer;   // last: started once everything it reads is set up
};

} // namespace wexora
