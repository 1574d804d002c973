#include "platform/FilePreferences.h"

#include "platform/Clock.h"
#include "platform/FileIo.h"
#include "platform/PropertyList.h"
#include "platform/SystemLog.h"
#include "platform/ThreadPriority.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace wexora {
namespace {

const QString kVersion = QStringLiteral("version");
const QString kValues = QStringLiteral("values");
constexpr int kFormatVersion = 1;
constexpr int kMaxLinkDepth = 128;

constexpr int kMaxNesting = 1024;

// A strict walk over JSON text that finds where each value ends without decoding it. What it lets through is
// parsed again (small values at once, large ones when first read), so it only has to be exact about where strings,
// objects and arrays end.
// Eight bytes at a time: a byte below 0x20 sets its top bit in (x - 0x20…) & ~x, and only such a byte starts a
// borrow, so the test is exact for "any".
bool hasControlCharacter(const char* from, const char* to)
{
    constexpr quint64 low = 0x2020202020202020ULL;
    constexpr quint64 high = 0x8080808080808080ULL;
    for (; to - from >= 8; from += 8) {
        quint64 word;
        std::memcpy(&word, from, 8);
        if ((word - low) & ~word & high)
            return true;
    }
    for (; from < to; ++from) {
        if (static_cast<unsigned char>(*from) < 0x20)
            return true;
    }
    return false;
}

bool isTokenCharacter(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '+' || c == '-' ||
           c == '.';
}

class Scanner {
public:
    explicit Scanner(QByteArrayView text) : m_text(text) {}

    qsizetype position() const { return m_pos; }
    void skipSpace()
    {
        while (m_pos < m_text.size() &&
               (m_text[m_pos] == ' ' || m_text[m_pos] == '\t' || m_text[m_pos] == '\n' || m_text[m_pos] == '\r'))
            ++m_pos;
    }
    bool atEnd()
    {
        skipSpace();
        return m_pos == m_text.size();
    }
    bool take(char c)
    {
        skipSpace();
        if (m_pos < m_text.size() && m_text[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }
    // A string, found by its closing quote (memchr, so a long one costs little more than reading it): a quote after
    // an odd run of backslashes is escaped. Raw control characters are refused as the parser refuses them.
    bool string()
    {
        skipSpace();
        if (m_pos >= m_text.size() || m_text[m_pos] != '"')
            return false;
        const char* const data = m_text.data();
        const char* const begin = data + m_pos + 1;
        const char* const end = data + m_text.size();
        const char* from = begin;
        for (;;) {
            const auto* quote = static_cast<const char*>(std::memchr(from, '"', std::size_t(end - from)));
            if (!quote || hasControlCharacter(from, quote))
                return false;
            const char* run = quote;
            while (run > begin && run[-1] == '\\')
                --run;
            if ((quote - run) % 2 == 0) {
                m_pos = quote + 1 - data;
                return true;
            }
            from = quote + 1;
        }
    }
    bool value(int depth)
    {
        skipSpace();
        if (m_pos >= m_text.size() || depth > kMaxNesting)
            return false;
        const char c = m_text[m_pos];
        if (c == '"')
            return string();
        if (c == '{' || c == '[') {
            const char close = c == '{' ? '}' : ']';
            ++m_pos;
            if (take(close))
                return true;
            do {
                if (c == '{' && (!string() || !take(':')))
                    return false;
                if (!value(depth + 1))
                    return false;
            } while (take(','));
            return take(close);
        }
        const qsizetype start = m_pos;
        // Literals and numbers: ASCII letters, digits, signs and points, whatever the process's locale.
        while (m_pos < m_text.size() && isTokenCharacter(m_text[m_pos]))
            ++m_pos;
        return m_pos > start;
    }

private:
    QByteArrayView m_text;
    qsizetype m_pos = 0;
};

struct Scanned {
    QVariantMap values;
    FilePreferences::RawValues raw;
};

std::optional<QJsonValue> parseOne(QByteArrayView json)
{
    QByteArray wrapped;
    wrapped.reserve(json.size() + 2);
    wrapped.append('[').append(json).append(']');
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(wrapped, &error);
    if (error.error != QJsonParseError::NoError || document.array().size() != 1)
        return std::nullopt;
    return document.array().at(0);
}

// The file's structure is checked whole; values whose stored form is `lazyFrom` bytes or more stay as they are
// stored. None when the file is not one this class wrote (or could have).
std::optional<Scanned> scanFile(const QByteArray& bytes, qsizetype lazyFrom)
{
    Scanner scanner(bytes);
    if (!scanner.take('{'))
        return std::nullopt;
    std::optional<QByteArrayView> version;
    bool haveValues = false;
    QByteArray small("{");
    std::vector<std::pair<QByteArrayView, std::pair<qsizetype, qsizetype>>> large;
    do {
        scanner.skipSpace();
        const qsizetype keyStart = scanner.position();
        if (!scanner.string())
            return std::nullopt;
        const QByteArrayView rootKey = QByteArrayView(bytes).sliced(keyStart, scanner.position() - keyStart);
        if (!scanner.take(':'))
            return std::nullopt;
        scanner.skipSpace();
        if (rootKey == "\"version\"" && !version) {
            const qsizetype start = scanner.position();
            if (!scanner.value(1))
                return std::nullopt;
            version = QByteArrayView(bytes).sliced(start, scanner.position() - start);
        } else if (rootKey == "\"values\"" && !haveValues) {
            haveValues = true;
            if (!scanner.take('{'))
                return std::nullopt;
            if (scanner.take('}'))
                continue;
            do {
                scanner.skipSpace();
                const qsizetype entryKey = scanner.position();
                if (!scanner.string())
                    return std::nullopt;
                const qsizetype keyEnd = scanner.position();
                if (!scanner.take(':'))
                    return std::nullopt;
                scanner.skipSpace();
                const qsizetype start = scanner.position();
                if (!scanner.value(2))
                    return std::nullopt;
                const qsizetype length = scanner.position() - start;
                const QByteArrayView key = QByteArrayView(bytes).sliced(entryKey, keyEnd - entryKey);
                if (length >= lazyFrom) {
                    large.push_back({key, {start, length}});
                } else {
                    if (small.size() > 1)
                        small.append(',');
                    small.append(key).append(':').append(QByteArrayView(bytes).sliced(start, length));
                }
            } while (scanner.take(','));
            if (!scanner.take('}'))
                return std::nullopt;
        } else {
            return std::nullopt;
        }
    } while (scanner.take(','));
    if (!scanner.take('}') || !scanner.atEnd() || !version || !haveValues)
        return std::nullopt;
    const auto versionValue = parseOne(*version);
    if (!versionValue || !versionValue->isDouble() || versionValue->toDouble() != kFormatVersion)
        return std::nullopt;

    small.append('}');
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(small, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    Scanned scanned;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key().isEmpty())
            return std::nullopt;
        auto value = plist::fromJson(it.value());
        if (!value)
            return std::nullopt;
        scanned.values.insert(it.key(), std::move(*value));
    }
    for (const auto& [keyJson, span] : large) {
        const auto key = parseOne(keyJson);
        if (!key || !key->isString() || key->toString().isEmpty())
            return std::nullopt;
        const QString name = key->toString();
        // A key given twice, once large: which one counts is not clear, so the file is not taken.
        if (scanned.values.contains(name) || scanned.raw.contains(name))
            return std::nullopt;
        scanned.raw.insert(name, FilePreferences::RawValue{.file = bytes, .offset = span.first, .length = span.second});
    }
    return scanned;
}

// A value in its stored form, decoded; none when it is not one toJson writes. Data in the form the writer gives it
// is decoded straight from the stored bytes, without a parse and a UTF-16 copy of the text.
std::optional<QVariant> decodeStored(QByteArrayView stored)
{
    constexpr QByteArrayView prefix = R"({"data":")";
    constexpr QByteArrayView suffix = R"("})";
    if (stored.size() >= prefix.size() + suffix.size() && stored.startsWith(prefix) && stored.endsWith(suffix)) {
        const QByteArrayView body = stored.sliced(prefix.size(), stored.size() - prefix.size() - suffix.size());
        if (!body.contains('"') && !body.contains('\\')) {
            auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromRawData(body.data(), body.size()),
                                                          QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded)
                return std::nullopt;
            return QVariant(std::move(decoded.decoded));
        }
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(stored.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return plist::fromJson(document.object());
}

// `"key":` as the compact encoding writes it.
QByteArray keyPrefix(const QString& key)
{
    const QByteArray entry =
        QJsonDocument(QJsonObject{{key, QJsonValue(QJsonValue::Null)}}).toJson(QJsonDocument::Compact);
    return entry.sliced(1, entry.size() - 1 - 5); // without "{" and "null}"
}

// The compact file, `{"values":{…},"version":1}` with the keys in order, as consecutive parts: a value still in its
// stored form is a part of its own that points into the stored bytes (valid while `raw` is), and data is encoded
// into a part of its own (base64 needs no escaping), so no large value is copied into one buffer with the rest.
struct EncodedFile {
    std::vector<QByteArray> parts;
    qint64 size = 0;
    std::vector<QByteArrayView> pieces() const { return {parts.cbegin(), parts.cend()}; }
};

std::optional<EncodedFile> encodeFile(const QVariantMap& contents, const FilePreferences::RawValues& raw = {})
{
    QStringList keys = contents.keys();
    for (auto it = raw.cbegin(); it != raw.cend(); ++it) {
        if (!contents.contains(it.key()))
            keys.append(it.key());
    }
    std::sort(keys.begin(), keys.end());
    EncodedFile file;
    QByteArray out(R"({"values":{)");
    const auto takeLarge = [&](QByteArray part) {
        file.parts.push_back(std::exchange(out, QByteArray()));
        file.parts.push_back(std::move(part));
    };
    bool first = true;
    for (const QString& key : keys) {
        if (!first)
            out.append(',');
        first = false;
        if (const auto stored = raw.constFind(key); stored != raw.cend()) {
            out.append(keyPrefix(key));
            const QByteArrayView bytes = stored->bytes();
            takeLarge(QByteArray::fromRawData(bytes.data(), bytes.size()));
            continue;
        }
        const QVariant& value = *contents.constFind(key);
        if (value.typeId() == QMetaType::QByteArray) {
            out.append(keyPrefix(key)).append(R"({"data":")");
            takeLarge(value.toByteArray().toBase64());
            out.append(R"("})");
            continue;
        }
        const QJsonValue json = plist::toJson(value);
        if (json.isUndefined())
            return std::nullopt;
        const QByteArray entry = QJsonDocument(QJsonObject{{key, json}}).toJson(QJsonDocument::Compact);
        out.append(QByteArrayView(entry).sliced(1, entry.size() - 2));
    }
    out.append(R"(},"version":)").append(QByteArray::number(kFormatVersion)).append('}');
    file.parts.push_back(std::move(out));
    std::erase_if(file.parts, [](const QByteArray& part) { return part.isEmpty(); });
    for (const QByteArray& part : file.parts)
        file.size += part.size();
    return file;
}

// The compact encoding of an empty domain, `{"values":{},"version":1}`.
qint64 emptyDomainBytes()
{
    static const qint64 bytes = encodeFile({})->size;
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
        auto scanned = scanFile(*bytes, kLazyValueBytes);
        // A file replaced while it was read may have been read half old, half new.
        if (!scanned || stampOf(path) != before)
            return result;
        result.usable = true;
        result.values = std::move(scanned->values);
        result.raw = std::move(scanned->raw);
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
    if (m_writes == Writes::deferred) {
        m_writer = std::thread([this] {
            // Writes happen after the change is in memory, where every read already sees it: nobody waits for them
            // but a flush at quit, and a large domain's copies should not slow the start down.
            lowerCurrentThreadPriority();
            runWriter();
        });
    }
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
        const RawValues raw = m_raw;
        // A blocked domain never reaches here: schedulePersist refuses the change first.
        bool ok = !m_blocked;
        m_writing = true;
        lock.unlock();
        Notes notes;
        if (ok)
            ok = write(m_domain, snapshot, raw, notes);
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

FilePreferences::Loaded FilePreferences::load(const QString& name, const QDateTime& when, Notes& notes, bool lazy) const
{
    const QString path = fileForDomain(name);
    if (path.isEmpty())
        return {};
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return {};

    std::optional<Scanned> decoded;
    qint64 size = 0;
    // Only a regular file is read: a FIFO left there is refused without blocking. The writer never writes more
    // than this limit, so a larger file is damage, not data.
    if (const auto bytes = files::readRegularFile(path, m_maxFileBytes)) {
        decoded = scanFile(*bytes, lazy ? kLazyValueBytes : std::numeric_limits<qsizetype>::max());
        size = bytes->size();
    }
    if (decoded)
        return {FileState::loaded, std::move(decoded->values), std::move(decoded->raw), size};
    if (moveAside(path, when, notes))
        return {FileState::movedAside, {}};
    return {FileState::blocked, {}};
}

bool FilePreferences::write(const QString& name, const QVariantMap& contents, const RawValues& raw, Notes& notes) const
{
    const QString path = fileForDomain(name);
    if (path.isEmpty()) {
        notes.push_back(QStringLiteral("preferences: refused to write a domain with an invalid name"));
        return false;
    }
    const auto encoded = encodeFile(contents, raw);
    if (!encoded) {
        notes.push_back(QStringLiteral("preferences domain %1 could not be encoded").arg(name));
        return false;
    }
    // Never a file the reader would refuse: the old one stays.
    if (encoded->size > m_maxFileBytes) {
        notes.push_back(QStringLiteral("preferences domain %1 not written: %2 bytes, over the limit of %3")
                            .arg(name)
                            .arg(encoded->size)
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
    const std::vector<QByteArrayView> pieces = encoded->pieces();
    if (const auto replaced = files::replaceFile(target, pieces, 0600, files::FolderSync::skip); !replaced) {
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
    Loaded loaded = preread ? std::move(*preread) : load(m_domain, when, notes, true);
    m_contents = std::move(loaded.values);
    m_raw = std::move(loaded.raw);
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
    return Loaded{FileState::loaded, std::move(result.values), std::move(result.raw), result.bytes};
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
    m_unsaved = !write(m_domain, *m_contents, m_raw, notes);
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
    std::optional<RawValue> stored;
    {
        std::lock_guard lock(m_mutex);
        ensureLoaded(when, notes);
        if (const auto raw = m_raw.constFind(key); raw != m_raw.cend() && !raw->decoded) {
            if (!raw->damaged)
                stored = *raw;
        } else {
            result = m_contents->value(key);
        }
    }
    if (stored)
        result = decodeRaw(key, *stored, notes);
    report(notes);
    return result;
}

bool FilePreferences::contains(const QString& key) const
{
    return readLoaded([&] {
        const auto raw = m_raw.constFind(key);
        return raw != m_raw.cend() ? !raw->damaged : m_contents->contains(key);
    });
}

bool FilePreferences::isUndecoded(const QString& key) const
{
    return readLoaded([&] {
        const auto raw = m_raw.constFind(key);
        return raw != m_raw.cend() && !raw->decoded && !raw->damaged;
    });
}

QVariant FilePreferences::decodeRaw(const QString& key, const RawValue& raw, Notes& notes) const
{
    // Decoded without the lock: reads of other keys go on meanwhile.
    const std::optional<QVariant> decoded = decodeStored(raw.bytes());
    const QDateTime when = decoded ? QDateTime() : now();
    std::lock_guard lock(m_mutex);
    const auto current = m_raw.find(key);
    // Replaced or removed meanwhile (memory has the value as it stands), or decoded by another reader.
    if (current == m_raw.end() || current->decoded)
        return m_contents->value(key);
    if (current->damaged)
        return {};
    if (decoded) {
        m_contents->insert(key, *decoded);
        current->decoded = true;
        return *decoded;
    }
    if (!keepCopyAside(raw.file, when, notes)) {
        current->damaged = true;
        return {};
    }
    notes.push_back(QStringLiteral("preferences value %1 in domain %2 could not be read; the file was kept as %3 and "
                                   "the key removed")
                        .arg(key, m_domain, m_keptAside.constLast()));
    m_encodedBytes = sizeWith(key, nullptr);
    m_raw.erase(current);
    // The next start does not meet the damage again. The state of a failed or blocked write is kept as always.
    // A read that finds damage writes: the domain object itself is not const.
    const_cast<FilePreferences*>(this)->persistOwn(when, notes);
    return {};
}

void FilePreferences::decodeAllRaw(Notes& notes) const
{
    std::vector<std::pair<QString, RawValue>> pending;
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_raw.cbegin(); it != m_raw.cend(); ++it) {
            if (!it->decoded && !it->damaged)
                pending.emplace_back(it.key(), *it);
        }
    }
    for (const auto& [key, raw] : pending)
        decodeRaw(key, raw, notes);
}

qint64 FilePreferences::storedEntryBytes(const QString& key) const
{
    if (const auto raw = m_raw.constFind(key); raw != m_raw.cend())
        return keyPrefix(key).size() + raw->length;
    if (const auto stored = m_contents->constFind(key); stored != m_contents->cend())
        return entryBytes(key, *stored);
    return 0;
}

bool FilePreferences::keepCopyAside(const QByteArray& file, const QDateTime& when, Notes& notes) const
{
    const QString path = fileForDomain(m_domain);
    const QString base = path + QStringLiteral(".corrupt-") +
                         (when.isValid() ? when : QDateTime::currentDateTimeUtc())
                             .toUTC()
                             .toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    QString target = base;
    for (int n = 2; n < 1000; ++n, target = base + QLatin1Char('-') + QString::number(n - 1)) {
        QFile copy(target);
        // Never over an earlier kept file.
        if (!copy.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (QFileInfo(target).exists() || QFileInfo(target).isSymLink())
                continue;
            break;
        }
        copy.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        if (copy.write(file) == file.size() && copy.flush()) {
            copy.close();
            m_keptAside.append(QFileInfo(target).fileName());
            return true;
        }
        copy.close();
        copy.remove();
        break;
    }
    notes.push_back(QStringLiteral("preferences file %1 holds a value that could not be read, and it could not be "
                                   "kept aside; the value is left as it is")
                        .arg(QFileInfo(path).fileName()));
    return false;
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
        // A value still in its stored form is not decoded for this: it counts as changed.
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
            m_raw.remove(key);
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
    const bool had = m_contents->contains(key) || m_raw.contains(key);
    qsizetype entries = m_contents->size();
    for (auto it = m_raw.cbegin(); it != m_raw.cend(); ++it)
        entries += it->decoded ? 0 : 1;
    const qsizetype othersCount = entries - (had ? 1 : 0);
    if (had)
        size -= storedEntryBytes(key) + (othersCount > 0 ? 1 : 0);
    if (value)
        size += entryBytes(key, *value) + (othersCount > 0 ? 1 : 0);
    return size;
}

qint64 FilePreferences::fileBytes() const
{
    return readLoaded([&] { return m_encodedBytes; });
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
        if (m_contents->contains(key) || m_raw.contains(key)) {
            m_encodedBytes = sizeWith(key, nullptr);
            m_contents->remove(key);
            m_raw.remove(key);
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
    }
    decodeAllRaw(notes);
    {
        std::lock_guard lock(m_mutex);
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
    if (name == m_domain) {
        {
            std::lock_guard lock(m_mutex);
            ensureLoaded(when, notes);
        }
        decodeAllRaw(notes);
    }
    {
        std::lock_guard lock(m_mutex);
        if (name == m_domain) {
            // This domain as the running application sees it, including changes a failed write kept in memory.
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
            m_raw.clear();
            m_encodedBytes = size;
            m_present = true;
            ok = persistOwn(when, notes);
        } else {
            const Loaded existing = load(name, when, notes);
            ok = existing.state != FileState::blocked && write(name, *normalized, {}, notes);
        }
    }
    report(notes);
    return ok;
}

} // namespace wexora
