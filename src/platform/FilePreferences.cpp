#include "platform/FilePreferences.h"

#include "platform/Clock.h"
#include "platform/FileIo.h"
#include "platform/PropertyList.h"
#include "platform/SystemLog.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <unistd.h>

namespace wexora {
namespace {

const QString kVersion = QStringLiteral("version");
const QString kValues = QStringLiteral("values");
constexpr int kFormatVersion = 1;
// Far beyond any real domain; a larger file is treated as unreadable rather than read into memory.
constexpr qint64 kMaxFileBytes = 64 * 1024 * 1024;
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

FilePreferences::FilePreferences(QString folder, QString domain, QString standardDomain, SystemLog* log,
                                 const Clock* clock, Writes writes)
    : m_folder(std::move(folder)),
      m_domain(std::move(domain)),
      m_standardDomain(std::move(standardDomain)),
      m_log(log),
      m_clock(clock),
      m_writes(writes)
{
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
        lock.unlock();
        Notes notes;
        if (ok)
            ok = write(m_domain, snapshot, notes);
        report(notes);
        lock.lock();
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
    // Only a regular file is read: a FIFO left there is refused without blocking.
    if (const auto bytes = files::readRegularFile(path, kMaxFileBytes))
        decoded = decodeFile(*bytes);
    if (decoded)
        return {FileState::loaded, std::move(*decoded)};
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
    Loaded loaded = load(m_domain, when, notes);
    m_contents = std::move(loaded.values);
    m_present = loaded.state == FileState::loaded;
    m_blocked = loaded.state == FileState::blocked;
    m_loaded.store(true);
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
        } else {
            m_contents->insert(key, std::move(*normalized));
            m_present = true;
            ok = persistOwn(when, notes);
        }
    }
    report(notes);
    return ok;
}

void FilePreferences::removeValue(const QString& key)
{
    const QDateTime when = now();
    Notes notes;
    {
        std::lock_guard lock(m_mutex);
        ensureLoaded(when, notes);
        if (m_contents->remove(key) > 0)
            persistOwn(when, notes);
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
        if (name == m_domain) {
            ensureLoaded(when, notes); // an undecodable file is moved aside rather than overwritten
            m_contents = std::move(*normalized);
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
