#include "stores/ShieldStore.h"

#include "base/IsoDates.h"
#include "base/TextUnits.h"
#include "engine/MessageFingerprint.h"
#include "platform/AppPaths.h"
#include "platform/Clock.h"
#include "platform/Preferences.h"
#include "stores/EventLogger.h"
#include "stores/InMemorySecretStore.h"
#include "stores/JudgmentStore.h"
#include "stores/KeychainSecretStore.h"
#include "stores/StatsStore.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

namespace wexora {

namespace {

QString unreadableKey(const QString& key)
{
    return key + QStringLiteral(".unreadable");
}

} // namespace

ShieldStore::ShieldStore(Preferences& defaults, std::shared_ptr<SecretStore> secrets, QSet<ChatSource> shieldSources,
                         const Environment& environment, QObject* parent)
    : QObject(parent),
      m_defaults(defaults),
      m_secrets(std::move(secrets)),
      m_shieldSources(std::move(shieldSources)),
      m_clock(environment.clock != nullptr ? *environment.clock : SystemClock::shared()),
      m_log(environment.log)
{
    const bool standard = m_defaults.isStandard();
    if (!m_secrets) {
        if (standard && environment.keychain != nullptr) {
            m_secrets = std::make_shared<KeychainSecretStore>(*environment.keychain,
                                                              KeychainSecretStore::applicationService(), m_log);
        } else {
            m_secrets = std::make_shared<InMemorySecretStore>();
        }
    }
    if (standard && environment.paths != nullptr) {
        const QString folder = environment.paths->applicationSupport();
        if (!folder.isEmpty()) {
            m_judgmentFilePath = folder + QStringLiteral("/judgments.bin");
        }
    }

    loadSettings();
    loadChats();
    // The preferences tell only the system log of a file they could not read (on the first read, done by now):
    // the event log is where the user's damage is looked for.
    if (m_log != nullptr) {
        for (const QString& kept : m_defaults.filesKeptAside())
            m_log->log(QStringLiteral("app"), QStringLiteral("preferencesFileDamaged"),
                       {.level = LogLevel::warn, .fields = {{QStringLiteral("keptAs"), kept}}});
    }

    bool filled = false;
    for (ProtectedChat& chat : m_chats) {
        if (!chat.level) {
            chat.level = m_settings.level;
            filled = true;
        }
    }

    m_stats = std::make_unique<StatsStore>(m_defaults, m_clock, m_log, this);
    connect(m_stats.get(), &StatsStore::daysChanged, this, &ShieldStore::changed);
    m_feedback = std::make_unique<FeedbackStore>(m_defaults, m_log);

    if (filled) {
        saveChats(m_chats, chatsKey());
    }
}

ShieldStore::~ShieldStore() = default;

void ShieldStore::loadSettings()
{
    const QVariant stored = m_defaults.value(settingsKey());
    if (!stored.isValid()) {
        return;
    }
    std::optional<ShieldSettings> decoded;
    int mistyped = 0;
    if (stored.typeId() == QMetaType::QByteArray) {
        decoded = ShieldSettings::decode(stored.toByteArray(), &mistyped);
    }
    if (decoded) {
        m_settings = *decoded;
    }
    // A value of the wrong type reads as its default: the stored original is kept aside before the first
    // write drops it, as for any other damage.
    if (!decoded || mistyped > 0) {
        m_unreadableSettings = stored;
        logDamage(settingsKey(), decoded.has_value(), mistyped);
    }
}

void ShieldStore::loadChats()
{
    const QVariant stored = m_defaults.value(chatsKey());
    if (!stored.isValid()) {
        return;
    }
    const bool isData = stored.typeId() == QMetaType::QByteArray;
    ProtectedChat::DecodedList decoded;
    if (isData) {
        decoded = ProtectedChat::decodeList(stored.toByteArray(), m_clock.now());
    }
    m_chats = decoded.chats;
    if (!isData || !decoded.whole) {
        m_unreadableChats = stored;
        logDamage(chatsKey(), isData && decoded.skippedEntries > 0, decoded.skippedEntries);
    }
}

void ShieldStore::logDamage(const QString& key, bool readable, int skipped) const
{
    if (m_log == nullptr) {
        return;
    }
    // Counts only: chat titles and settings stay out of the log.
    m_log->log(QStringLiteral("app"), QStringLiteral("storedValueDamaged"),
               {.level = LogLevel::warn,
                .fields = {{QStringLiteral("key"), key},
                           {QStringLiteral("readable"), readable ? QStringLiteral("true") : QStringLiteral("false")},
                           {QStringLiteral("skipped"), QString::number(skipped)}}});
}

bool ShieldStore::keepUnreadable(const QString& key, std::optional<QVariant>& unreadable)
{
    if (!unreadable) {
        return true;
    }
    // An earlier copy is never overwritten: it holds what the first damaged value held.
    const QString aside = unreadableKey(key);
    if (!m_defaults.contains(aside) && !m_defaults.setValue(aside, *unreadable)) {
        return false;
    }
    unreadable.reset();
    return true;
}

void ShieldStore::setSettings(const ShieldSettings& settings)
{
    m_settings = settings;
    emit settingsChanged();
    emit changed();
    saveSettings();
}

void ShieldStore::updateSettings(const std::function<void(ShieldSettings&)>& change)
{
    ShieldSettings next = m_settings;
    change(next);
    setSettings(next);
}

void ShieldStore::saveSettings()
{
    if (!keepUnreadable(settingsKey(), m_unreadableSettings)) {
        return;
    }
    m_defaults.setValue(settingsKey(), m_settings.encode());
}

void ShieldStore::setChats(const QList<ProtectedChat>& chats)
{
    m_chats = chats;
    emit chatsChanged();
    emit changed();
    saveChats(m_chats, chatsKey());
}

void ShieldStore::saveChats(const QList<ProtectedChat>& chats, const QString& key)
{
    if (key == chatsKey() && !keepUnreadable(key, m_unreadableChats)) {
        return;
    }
    m_defaults.setValue(key, ProtectedChat::encodeList(chats));
}

QList<ProtectedChat> ShieldStore::shieldedChats() const
{
    QList<ProtectedChat> shielded;
    for (const ProtectedChat& chat : m_chats) {
        if (m_shieldSources.contains(chat.source)) {
            shielded.append(chat);
        }
    }
    return shielded;
}

std::optional<ProtectedChat> ShieldStore::protectedChat(const QString& title, ChatSource source) const
{
    for (const ProtectedChat& chat : m_chats) {
        if (m_shieldSources.contains(chat.source) && chat.matches(title, source)) {
            return chat;
        }
    }
    return std::nullopt;
}

bool ShieldStore::isProtected(const QString& title, ChatSource source) const
{
    return protectedChat(title, source).has_value();
}

ShieldStore::AddChatOutcome ShieldStore::addChat(const QString& title, ProtectedChat::Kind kind, ChatSource source)
{
    const QString trimmed = text::trimmedWhitespaceAndNewlines(title);
    if (trimmed.isEmpty() || isProtected(trimmed, source)) {
        return AddChatOutcome::unchanged;
    }
    if (!m_shieldSources.contains(source)) {
        return AddChatOutcome::refused;
    }
    ProtectedChat chat;
    chat.title = trimmed;
    chat.kind = kind;
    chat.notificationsSecured = false;
    chat.addedAt = m_clock.now().toUTC();
    chat.source = source;
    chat.level = m_settings.level;
    chat.pauseWhilePresenting = false;

    // An entry the title matches gives way to the new one; the new list is stored (and announced) once.
    QList<ProtectedChat> next;
    for (const ProtectedChat& existing : m_chats) {
        if (!existing.matches(trimmed, source)) {
            next.append(existing);
        }
    }
    next.append(chat);
    setChats(next);
    return AddChatOutcome::added;
}

void ShieldStore::removeChat(const QString& title, ChatSource source)
{
    QList<ProtectedChat> kept;
    for (const ProtectedChat& chat : m_chats) {
        if (!chat.matches(title, source)) {
            kept.append(chat);
        }
    }
    setChats(kept);
}

void ShieldStore::updateChat(const ProtectedChat& chat)
{
    const QString id = chat.id();
    for (qsizetype i = 0; i < m_chats.size(); ++i) {
        // Ids are texts: canonically equivalent titles name the same chat.
        if (text::canonicallyEqual(m_chats[i].id(), id)) {
            QList<ProtectedChat> next = m_chats;
            next[i] = chat;
            setChats(next);
            return;
        }
    }
}

bool ShieldStore::llmActive() const
{
    return m_settings.llmEnabled && m_settings.llmConsentAt.has_value();
}

std::shared_ptr<JudgmentStore> ShieldStore::makeJudgmentStore(const QString& userId, const QString& secret)
{
    QString file;
    if (!m_judgmentFilePath.isEmpty()) {
        file = QFileInfo(m_judgmentFilePath).absolutePath() + QStringLiteral("/judgments-") +
               messageFingerprint(userId) + QStringLiteral(".bin");
    }
    auto store = JudgmentStore::create(file, secret, judgmentScope(), m_clock, kJudgmentWriteDelay);
    m_activeJudgments = store;
    std::erase_if(m_judgmentStores, [](const std::weak_ptr<JudgmentStore>& weak) { return weak.expired(); });
    m_judgmentStores.push_back(store);
    return store;
}

int ShieldStore::judgmentCount() const
{
    const auto active = m_activeJudgments.lock();
    return active ? active->count() : 0;
}

std::vector<std::shared_ptr<JudgmentStore>> ShieldStore::liveJudgmentStores()
{
    std::vector<std::shared_ptr<JudgmentStore>> live;
    for (const auto& weak : m_judgmentStores) {
        if (auto store = weak.lock()) {
            live.push_back(std::move(store));
        }
    }
    std::erase_if(m_judgmentStores, [](const std::weak_ptr<JudgmentStore>& weak) { return weak.expired(); });
    return live;
}

void ShieldStore::clearJudgments()
{
    // Every cache still held, not only the last: an older engine's pending write must not bring entries back.
    for (const auto& store : liveJudgmentStores()) {
        store->removeAll();
    }
    if (!m_judgmentFilePath.isEmpty()) {
        QFile::remove(m_judgmentFilePath);
    }
    emit changed();
}

void ShieldStore::deleteJudgmentFiles()
{
    if (m_judgmentFilePath.isEmpty()) {
        return;
    }
    QDir folder = QFileInfo(m_judgmentFilePath).absoluteDir();
    const QFileInfoList items =
        folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& item : items) {
        // Files and links only: a folder that happens to match is not ours to delete.
        if (item.fileName().startsWith(QStringLiteral("judgments")) && (!item.isDir() || item.isSymLink())) {
            QFile::remove(item.absoluteFilePath());
        }
    }
}

QByteArray ShieldStore::exportBundle(const QDateTime& exportedAt) const
{
    QJsonArray chats;
    for (const ProtectedChat& chat : m_chats) {
        chats.append(chat.toJson());
    }
    QJsonArray stats;
    for (const StatsStore::Day& day : m_stats->sortedDays()) {
        stats.append(day.toJson());
    }
    QJsonArray feedback;
    for (const FeedbackStore::Entry& entry : m_feedback->entries()) {
        feedback.append(entry.toJson());
    }
    QJsonObject bundle;
    bundle.insert(QStringLiteral("exportedAt"), internetDateTimeText(exportedAt));
    bundle.insert(QStringLiteral("settings"), m_settings.toJson());
    bundle.insert(QStringLiteral("chats"), chats);
    bundle.insert(QStringLiteral("stats"), stats);
    bundle.insert(QStringLiteral("feedback"), feedback);
    // QJsonObject keeps its keys sorted, at every level.
    return QJsonDocument(bundle).toJson(QJsonDocument::Indented);
}

QCoro::Task<void> ShieldStore::eraseAll()
{
    // Started first, as before, and awaited last, so the rest of the erasing happens at once and no caller
    // sees the store half erased. The secret store is kept alive for its call.
    const std::shared_ptr<SecretStore> secrets = m_secrets;
    auto secretRemoved = secrets->remove(apiKeySecretName());
    m_defaults.removeValue(settingsKey());
    m_defaults.removeValue(chatsKey());
    // Erasing all data includes the copies kept aside of damaged values.
    m_defaults.removeValue(unreadableKey(settingsKey()));
    m_defaults.removeValue(unreadableKey(chatsKey()));
    m_unreadableSettings.reset();
    m_unreadableChats.reset();

    // Every cache still held is retired, not only emptied: an analysis of the erased account still under way
    // must not write its judgment back afterwards.
    for (const auto& store : liveJudgmentStores())
        store->retire();
    m_activeJudgments.reset();
    deleteJudgmentFiles();
    emit changed();
    m_stats->reset();
    m_feedback->eraseAll();

    setSettings(ShieldSettings());
    setChats({});
    // Copies of the preferences beside their file (an interrupted write's staged file, an unreadable file kept
    // aside) still hold what was just erased.
    m_defaults.discardLeftovers();

    (void)co_await secretRemoved; // a failure is logged by the secret store
}

std::optional<WexoraSeasonalSuggestion> ShieldStore::refreshCostumeSuggestion(const QDateTime& date,
                                                                              const QCalendar& calendar)
{
    Q_UNUSED(date);
    Q_UNUSED(calendar);
    m_costumeSuggestion.reset();
    emit costumeSuggestionChanged();
    return std::nullopt;
}

} // namespace wexora
