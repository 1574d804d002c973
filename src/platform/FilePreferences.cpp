#include "platform/FilePreferences.h"

#include "platform/Clock.h"
#include "platform/FileIo.h"
#include "platform/PropertyList.h"
#include "platform/SystemLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace wexora {
namespace {

const QString kVersion = QStringLiteral("version");
const QString kValues = QStringLiteral("values");
constexpr int kFormatVersion = 1;
constexpr int kMaxLinkDepth = 128;

std::optional<QVariantMap> decodeFile(const QByteArray& bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject root = document.object();
    if (root.size() != 2)
        return std::nullopt;
    const QJsonValue version = root.value(kVersion);
    const QJsonValue values = root.value(kValues);
    if (!version.isDouble() || version.toDouble() != kFormatVersion || !values.isObject())
        return std::nullopt;
    QVariantMap map;
    const QJsonObject object = values.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key().isEmpty())
            return std::nullopt;
        auto value = plist::fromJson(it.value());
        if (!value)
            return std::nullopt;
        map.insert(it.key(), std::move(*value));
    }
    return map;
}

std::optional<QByteArray> encodeFile(const QVariantMap& contents)
{
    QJsonObject values;
    for (auto it = contents.cbegin(); it != contents.cend(); ++it) {
        const QJsonValue json = plist::toJson(it.value());
        if (json.isUndefined())
            return std::nullopt;
        values.insert(it.key(), json);
    }
    const QJsonObject root{{kVersion, kFormatVersion}, {kValues, values}};
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

// The compact encoding of an empty domain, `{"values":{},"version":1}`.
qint64 emptyDomainBytes()
{
    static const qint64 bytes = encodeFile({})->size();
    return bytes;
}

// What `"key":<typed value>` adds to the compact file. A data value (the large ones: drafts, statistics) is
// counted without encoding its bytes: base64 with padding, which JSON never escapes.
qint64 entryBytes(const QString& key, const QVariant& value)
{
    if (value.typeId() == QMetaType::QByteArray) {
        const qint64 raw = value.toByteArray().size();
        const qint64 frame = QJsonDocument(QJsonObject{{key, plist::toJson(QVariant(QByteArray()))}})
                                 .toJson(QJsonDocument::Compact)
                                 .size();
        return frame - 2 + 4 * ((raw + 2) / 3);
    }
    return QJsonDocument(QJsonObject{{key, plist::toJson(value)}}).toJson(QJsonDocument::Compact).size() - 2;
}

// The compact file of `contents`' size, counted entry by entry as above: a large data value is not encoded.
qint64 encodedBytes(const QVariantMap& contents)
{
    qint64 size = emptyDomainBytes() + std::max<qint64>(0, contents.size() - 1);
    for (auto it = contents.cbegin(); it != contents.cend(); ++it)
        size += entryBytes(it.key(), it.value());
    return size;
}

// Where a write of `path` goes: a file the user linked into the folder is written at the link's end, so the link
// stays. A chain of links that does not end is written as the path itself.
QString writeTarget(const QString& path)
{
    QFileInfo info(path);
    for (int depth = 0; depth < kMaxLinkDepth && info.isSymLink(); ++depth)
        info.setFile(info.symLinkTarget());
    return info.isSymLink() ? path : info.filePath();
}

// Validates keys and brings every value into canonical form; none when anything cannot be stored.
std::optional<QVariantMap> normalizedDomain(const QVariantMap& contents)
{
    QVariantMap out;
    for (auto it = contents.cbegin(); it != contents.cend(); ++it) {
        if (it.key().isEmpty())
            return std::nullopt;
        auto value = plist::normalized(it.value());
        if (!value)
            return std::nullopt;
        out.insert(it.key(), std::move(*value));
    }
    return out;
}

} // namespace

FilePreferences::Preread::Preread(QString folder, QString domain, qint64 maxFileBytes)
    : m_path(isValidDomainName(domain) ? folder + QLatin1Char('/') + domain + QStringLiteral(".json") : QString()),
      m_maxFileBytes(maxFileBytes)
{
    if (m_path.isEmpty())
        return;
    m_result = std::async(std::launch::async, [path = m_path, maxFileBytes] {
        Result result;
        const std::optional<Stamp> before = stampOf(path);
        if (!before)
            return result;
        result.stamp = *before;
        if (!before->exists) {
            result.usable = true;
            return result;
        }
        const auto bytes = files::readRegularFile(path, maxFileBytes);
        if (!bytes)
            return result;
        auto decoded = decodeFile(*bytes);
        // A file replaced while it was read may have been read half old, half new.
        if (!decoded || stampOf(path) != before)
            return result;
        result.usable = true;
        result.values = std::move(*decoded);
        result.bytes = bytes->size();
        return result;
    });
}

FilePreferences::Preread::~Preread()
{
    if (m_result.valid())
        m_result.wait();
}

void FilePreferences::Preread::waitUntilRead() const
{
    if (m_result.valid())
        m_result.wait();
}

std::optional<FilePreferences::Preread::Stamp> FilePreferences::Preread::stampOf(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::stat(name.constData(), &info) != 0) {
        struct stat link {};
        if (errno == ENOENT && ::lstat(name.constData(), &link) != 0 && errno == ENOENT)
            return Stamp{};
        return std::nullopt;
    }
    return Stamp{.exists = true,
                 .device = quint64(info.st_dev),
                 .inode = quint64(info.st_ino),
                 .size = qint64(info.st_size),
                 .modified = qint64(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec,
                 .changed = qint64(info.st_ctim.tv_sec) * 1'000'000'000 + info.st_ctim.tv_nsec};
}

FilePreferences::FilePreferences(QString folder, QString domain, QString standardDomain, SystemLog* log,
                                 const Clock* clock, Writes writes, qint64 maxFileBytes,
                                 std::shared_ptr<Preread> preread)
    : m_folder(std::move(folder)),
      m_domain(std::move(domain)),
      m_standardDomain(std::move(standardDomain)),
      m_log(log),
      m_clock(clock),
      m_maxFileBytes(maxFileBytes),
      m_writes(writes)
{
    // Only a preread of this very file, under the same limit, stands for it.
    if (preread && preread->m_result.valid() && preread->m_path == fileForDomain(m_domain) &&
        preread->m_maxFileBytes == m_maxFileBytes)
        m_preread = std::move(preread);
    if (m_writes == Writes::deferred)
        m_writer = std::thread([this] { runWriter(); });
}

FilePreferences::~FilePreferences()
{
    if (!m_writer.joinable())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    // The writer writes what is still waiting before it ends.
    m_writer.join();
}

bool FilePreferences::flush()
{
    std::unique_lock lock(m_mutex);
    m_written.wait(lock, [this] { return m_writtenChanges == m_changes; });
    return m_lastWriteOk;
}

void FilePreferences::runWriter()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || m_writtenChanges != m_changes; });
        if (m_writtenChanges == m_changes) {
            if (m_stopping)
                return;
            continue;
        }
        // Everything changed up to now goes into this one write; the map is shared, not copied.
        const quint64 upTo = m_changes;
        const QVariantMap snapshot = *m_contents;
        // A blocked domain never reaches here: schedulePersist refuses the change first.
        bool ok = !m_blocked;
        m_writing = true;
        lock.unlock();
        Notes notes;
        if (ok)
            ok = write(m_domain, snapshot, notes);
        report(notes);
        lock.lock();
        m_writing = false;
        m_lastWriteOk = ok;
        // A failed write leaves memory ahead of the file: setting a value it already holds writes again.
        m_unsaved = !ok;
        m_writtenChanges = upTo;
        m_written.notify_all();
    }
}

QString FilePreferences::domainName() const
{
    return m_domain;
}

bool FilePreferences::isStandard() const
{
    return !m_standardDomain.isEmpty() && m_domain == m_standardDomain;
}

QString FilePreferences::fileForDomain(const QString& name) const
{
    if (!isValidDomainName(name))
        return {};
    return m_folder + QLatin1Char('/') + name + QStringLiteral(".json");
}

QDateTime FilePreferences::now() const
{
    return m_clock ? m_clock->now() : QDateTime::currentDateTimeUtc();
}

void FilePreferences::report(const Notes& notes) const
{
    if (!m_log)
        return;
    for (const QString& note : notes)
        m_log->write(QStringLiteral("app"), SystemLogLevel::warning, note);
}

bool FilePreferences::moveAside(const QString& path, const QDateTime& when, Notes& notes) const
{
    const QDateTime stamp = when.isValid() ? when : QDateTime::currentDateTimeUtc();
    const QString base =
        path + QStringLiteral(".corrupt-") + stamp.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    QString target = base;
    for (int n = 2; n < 1000; ++n) {
        const QFileInfo existing(target);
        if (!existing.exists() && !existing.isSymLink()) {
            // QFile::rename never replaces an existing file, so a racing writer cannot lose a kept file.
            if (QFile::rename(path, target)) {
                m_keptAside.append(QFileInfo(target).fileName());
                notes.push_back(QStringLiteral("preferences file %1 could not be read; kept as %2, domain starts empty")
                                    .arg(QFileInfo(path).fileName(), QFileInfo(target).fileName()));
                return true;
            }
            if (!QFileInfo(target).exists())
                break; // the rename itself failed, not the name
        }
        target = base + QLatin1Char('-') + QString::number(n);
    }
    notes.push_back(QStringLiteral("preferences file %1 could not be read nor moved aside; it is left as it is and "
                                   "the domain is not written until it can be moved")
                        .arg(QFileInfo(path).fileName()));
    return false;
}

FilePreferences::Loaded FilePreferences::load(const QString& name, const QDateTime& when, Notes& notes) const
{
    const QString path = fileForDomain(name);
    if (path.isEmpty())
        return {};
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return {};

    std::optional<QVariantMap> decoded;
    qint64 size = 0;
    // Only a regular file is read: a FIFO left there is refused without blocking. The writer never writes more
    // than this limit, so a larger file is damage, not data.
    if (const auto bytes = files::readRegularFile(path, m_maxFileBytes)) {
        decoded = decodeFile(*bytes);
        size = bytes->size();
    }
    if (decoded)
        return {FileState::loaded, std::move(*decoded), size};
    if (moveAside(path, when, notes))
        return {FileState::movedAside, {}};
    return {FileState::blocked, {}};
}

bool FilePreferences::write(const QString& name, const QVariantMap& contents, Notes& notes) const
{
    const QString path = fileForDomain(name);
    if (path.isEmpty()) {
        notes.push_back(QStringLiteral("preferences: refused to write a domain with an invalid name"));
        return false;
    }
    const auto bytes = encodeFile(contents);
    if (!bytes) {
        notes.push_back(QStringLiteral("preferences domain %1 could not be encoded").arg(name));
        return false;
    }
    // Never a file the reader would refuse: the old one stays.
    if (bytes->size() > m_maxFileBytes) {
        notes.push_back(QStringLiteral("preferences domain %1 not written: %2 bytes, over the limit of %3")
                            .arg(name)
                            .arg(bytes->size())
                            .arg(m_maxFileBytes));
        return false;
    }
    if (!files::makePrivateFolder(m_folder)) {
        notes.push_back(QStringLiteral("preferences folder could not be created; domain %1 not written").arg(name));
        return false;
    }
    const QString target = writeTarget(path);
    const QByteArray encodedTarget = QFile::encodeName(target);
    // A file its owner made read-only is left as it is.
    if (::access(encodedTarget.constData(), F_OK) == 0 && ::access(encodedTarget.constData(), W_OK) != 0) {
        notes.push_back(QStringLiteral("preferences domain %1 could not be written: the file is read-only").arg(name));
        return false;
    }
    // Every change is saved at once on the caller's thread; a folder sync would make each save several times
    // slower, and without it a power cut can at worst bring back the previous whole file.
    if (const auto replaced = files::replaceFile(target, *bytes, 0600, files::FolderSync::skip); !replaced) {
        notes.push_back(
            QStringLiteral("preferences domain %1 could not be written: %2").arg(name, replaced.error().reason()));
        return false;
    }
    return true;
}

void FilePreferences::ensureLoaded(const QDateTime& when, Notes& notes) const
{
    if (m_contents)
        return;
    // What an interrupted write left beside the file goes first: whole copies of some earlier state.
    if (const QString path = fileForDomain(m_domain); !path.isEmpty())
        files::removeStagedLeftovers(path);
    std::optional<Loaded> preread = takePreread();
    Loaded loaded = preread ? std::move(*preread) : load(m_domain, when, notes);
    m_contents = std::move(loaded.values);
    m_encodedBytes = loaded.state == FileState::loaded ? loaded.bytes : emptyDomainBytes();
    m_present = loaded.state == FileState::loaded;
    m_blocked = loaded.state == FileState::blocked;
    m_loaded.store(true);
}

std::optional<FilePreferences::Loaded> FilePreferences::takePreread() const
{
    if (!m_preread)
        return std::nullopt;
    const std::shared_ptr<Preread> preread = std::move(m_preread);
    m_preread.reset();
    Preread::Result result = preread->m_result.get();
    if (!result.usable || Preread::stampOf(preread->m_path) != result.stamp)
        return std::nullopt;
    if (!result.stamp.exists)
        return Loaded{};
    return Loaded{FileState::loaded, std::move(result.values), result.bytes};
}

bool FilePreferences::clearBlock(const QDateTime& when, Notes& notes)
{
    if (m_blocked) {
        const QString path = fileForDomain(m_domain);
        const QFileInfo info(path);
        if (info.exists() || info.isSymLink()) {
            if (!moveAside(path, when, notes))
                return false;
        }
        m_blocked = false;
    }
    return true;
}

bool FilePreferences::persistOwn(const QDateTime& when, Notes& notes)
{
    if (m_writes == Writes::deferred)
        return schedulePersist(when, notes);
    if (!clearBlock(when, notes))
        return false;
    m_unsaved = !write(m_domain, *m_contents, notes);
    return !m_unsaved;
}

bool FilePreferences::schedulePersist(const QDateTime& when, Notes& notes)
{
    // A file that could not be read stays untouched until it can be moved aside; the change stays in memory.
    if (!clearBlock(when, notes))
        return false;
    ++m_changes;
    m_wake.notify_one();
    return true;
}

QVariant FilePreferences::value(const QString& key) const
{
    const QDateTime when = m_loaded.load() ? QDateTime() : now();
    Notes notes;
    QVariant result;
    {
        std::lock_guard lock(m_mutex);
        ensureLoaded(when, notes);
        result = m_contents->value(key);
    }
    report(notes);
    return result;
}

bool FilePreferences::setValue(const QString& key, const QVariant& value)
{
    if (key.isEmpty()) {
        report({QStringLiteral("preferences: refused a value with an empty key")});
        return false;
    }
    auto normalized = plist::normalized(value);
    if (!normalized) {
        report({QStringLiteral("preferences: refused a value of type %1 for key %2 (not a property-list value)")
                    .arg(QString::fromLatin1(value.typeName() ? value.typeName() : "invalid"), key)});
        return false;
    }
    const QDateTime when = now();
    Notes notes;
    bool ok = false;
    {
        std::lock_guard lock(m_mutex);
        ensureLoaded(when, notes);
        const auto stored = m_contents->constFind(key);
        // The same value again changes nothing on disk: no write (and no sync) unless an earlier one failed.
        if (stored != m_contents->cend() && m_present && !m_blocked && !m_unsaved &&
            plist::equal(*stored, *normalized)) {
            ok = true;
        } else if (const qint64 size = sizeWith(key, &*normalized); size > m_maxFileBytes) {
            // Refused whole: the file could not be read back with it. Memory and file stay as they were.
            notes.push_back(QStringLiteral("preferences: refused to store key %1 in domain %2: the file would grow to "
                                           "%3 bytes, over its limit of %4; nothing was changed")
                                .arg(key, m_domain)
                                .arg(size)
                                .arg(m_maxFileBytes));
        } else {
            m_contents->insert(key, std::move(*normalized));
            m_encodedBytes = size;
            m_present = true;
            ok = persistOwn(when, notes);
        }
    }
    report(notes);
    return ok;
}

qint64 FilePreferences::sizeWith(const QString& key, const QVariant* value) const
{
    qint64 size = m_encodedBytes;
    const auto stored = m_contents->constFind(key);
    const bool had = stored != m_contents->cend();
    const qsizetype othersCount = m_contents->size() - (had ? 1 : 0);
    if (had)
        size -= entryBytes(key, *stored) + (othersCount > 0 ? 1 : 0);
    if (value)
        size += entryBytes(key, *value) + (othersCount > 0 ? 1 : 0);
    return size;
}

qint64 FilePreferences::fileBytes() const
{
    const QDateTime when = m_loaded.load() ? QDateTime() : now();
    Notes notes;
    qint64 result = 0;
    {
        std::lock_guard lock(m_mutex);
        ensureLoaded(when, notes);
        result = m_encodedBytes;
    }
    report(notes);
    return result;
}

QStringList FilePreferences::filesKeptAside() const
{
    std::lock_guard lock(m_mutex);
    return m_keptAside;
}

void FilePreferences::discardLeftovers()
{
    const QString path = fileForDomain(m_domain);
    if (path.isEmpty())
        return;
    std::unique_lock lock(m_mutex);
    // Whatever is still to be written goes first, and no write is under way while its staged copies go.
    m_written.wait(lock, [this] { return m_writtenChanges == m_changes && !m_writing; });
    files::removeStagedLeftovers(path);
    const QDir folder = QFileInfo(path).absoluteDir();
    const QString kept = QFileInfo(path).fileName() + QStringLiteral(".corrupt-");
    for (const QString& name : folder.entryList({kept + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::System)) {
        if (name.startsWith(kept))
            QFile::remove(folder.filePath(name));
    }
    m_keptAside.clear();
}

void FilePreferences::removeValue(const QString& key)
{
    const QDateTime when = now();
    Notes notes;
    {
        std::lock_guard lock(m_mutex);
        ensureLoaded(when, notes);
        if (m_contents->contains(key)) {
            m_encodedBytes = sizeWith(key, nullptr);
            m_contents->remove(key);
            persistOwn(when, notes);
        }
    }
    report(notes);
}

QVariantMap FilePreferences::dictionary() const
{
    const QDateTime when = m_loaded.load() ? QDateTime() : now();
    Notes notes;
    QVariantMap result;
    {
        std::lock_guard lock(m_mutex);
        ensureLoaded(when, notes);
        result = *m_contents;
    }
    report(notes);
    return result;
}

std::optional<QVariantMap> FilePreferences::persistentDomain(const QString& name) const
{
    if (!isValidDomainName(name)) {
        report({QStringLiteral("preferences: refused to read a domain with an invalid name")});
        return std::nullopt;
    }
    const QDateTime when = now();
    Notes notes;
    std::optional<QVariantMap> result;
    {
        std::lock_guard lock(m_mutex);
        if (name == m_domain) {
            // This domain as the running application sees it, including changes a failed write kept in memory.
            ensureLoaded(when, notes);
            if (m_present)
                result = *m_contents;
        } else {
            Loaded loaded = load(name, when, notes);
            if (loaded.state == FileState::loaded)
                result = std::move(loaded.values);
        }
    }
    report(notes);
    return result;
}

bool FilePreferences::setPersistentDomain(const QString& name, const QVariantMap& contents)
{
    if (!isValidDomainName(name)) {
        report({QStringLiteral("preferences: refused to replace a domain with an invalid name")});
        return false;
    }
    auto normalized = normalizedDomain(contents);
    if (!normalized) {
        report({QStringLiteral("preferences: refused to replace domain %1: an empty key or a value that is not a "
                               "property-list value")
                    .arg(name)});
        return false;
    }
    const QDateTime when = now();
    Notes notes;
    bool ok = false;
    {
        std::lock_guard lock(m_mutex);
        // Every value is a property-list value here, so the size alone decides; the writer encodes.
        const qint64 size = encodedBytes(*normalized);
        if (size > m_maxFileBytes) {
            notes.push_back(QStringLiteral("preferences: refused to replace domain %1: it would not fit its file's "
                                           "limit of %2 bytes; nothing was changed")
                                .arg(name)
                                .arg(m_maxFileBytes));
        } else if (name == m_domain) {
            ensureLoaded(when, notes); // an undecodable file is moved aside rather than overwritten
            m_contents = std::move(*normalized);
            m_encodedBytes = size;
            m_present = true;
            ok = persistOwn(when, notes);
        } else {
            const Loaded existing = load(name, when, notes);
            ok = existing.state != FileState::blocked && write(name, *normalized, notes);
        }
    }
    report(notes);
    return ok;
}

} // namespace wexora
