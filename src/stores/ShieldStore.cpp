#include "stores/ShieldStore.h"

#include "engine/MessageFingerprint.h"
#include "engine/TextUnits.h"
#include "platform/AppPaths.h"
#include "platform/Clock.h"
#include "platform/Preferences.h"
#include "stores/EventLogger.h"
#include "stores/InMemorySecretStore.h"
#include "stores/IsoDates.h"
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

QString unreadableKey(const QString& key) {
    return key + QStringLiteral(".unreadable");
}

}  // namespace

QString toString(ShieldStore::AddChatOutcome value) {
    switch (value) {
    case ShieldStore::AddChatOutcome::added:
        return QStringLiteral("added");
    case ShieldStore::AddChatOutcome::unchanged:
        return QStringLiteral("unchanged");
    case ShieldStore::AddChatOutcome::refused:
        return QStringLiteral("refused");
    }
    return {};
}

ShieldStore::ShieldStore(Preferences& defaults, std::shared_ptr<SecretStore> secrets, QSet<ChatSource> shieldSources,
                         const Environment& environment, QObject* parent)
    : QObject(parent),
      defaults_(defaults),
      secrets_(std::move(secrets)),
      shieldSources_(std::move(shieldSources)),
      clock_(environment.clock != nullptr ? *environment.clock : SystemClock::shared()),
      log_(environment.log) {
    const bool standard = defaults_.isStandard();
    if (!secrets_) {
        if (standard && environment.keychain != nullptr) {
            secrets_ = std::make_shared<KeychainSecretStore>(*environment.keychain,
                                                             KeychainSecretStore::applicationService(), log_);
        } else {
            secrets_ = std::make_shared<InMemorySecretStore>();
        }
    }
    if (standard && environment.paths != nullptr) {
        const QString folder = environment.paths->applicationSupport();
        if (!folder.isEmpty()) {
            judgmentFilePath_ = folder + QStringLiteral("/judgments.bin");
        }
    }

    loadSettings();
    loadChats();

    bool filled = false;
    for (ProtectedChat& chat : chats_) {
        if (!chat.level) {
            chat.level = settings_.level;
            filled = true;
        }
    }

    stats_ = std::make_unique<StatsStore>(defaults_, clock_, log_, this);
    connect(stats_.get(), &StatsStore::daysChanged, this, &ShieldStore::changed);
    feedback_ = std::make_unique<FeedbackStore>(defaults_, log_);

    if (filled) {
        saveChats(chats_, chatsKey());
    }
}

ShieldStore::~ShieldStore() = default;

void ShieldStore::loadSettings() {
    const QVariant stored = defaults_.value(settingsKey());
    if (!stored.isValid()) {
        return;
    }
    std::optional<ShieldSettings> decoded;
    if (stored.typeId() == QMetaType::QByteArray) {
        decoded = ShieldSettings::decode(stored.toByteArray());
    }
    if (decoded) {
        settings_ = *decoded;
    } else {
        unreadableSettings_ = stored;
        logDamage(settingsKey(), false, 0);
    }
}

void ShieldStore::loadChats() {
    const QVariant stored = defaults_.value(chatsKey());
    if (!stored.isValid()) {
        return;
    }
    const bool isData = stored.typeId() == QMetaType::QByteArray;
    ProtectedChat::DecodedList decoded;
    if (isData) {
        decoded = ProtectedChat::decodeList(stored.toByteArray(), clock_.now());
    }
    chats_ = decoded.chats;
    if (!isData || !decoded.whole) {
        unreadableChats_ = stored;
        logDamage(chatsKey(), isData && decoded.skippedEntries > 0, decoded.skippedEntries);
    }
}

void ShieldStore::logDamage(const QString& key, bool readable, int skipped) const {
    if (log_ == nullptr) {
        return;
    }
    // Counts only: chat titles and settings stay out of the log.
    log_->log(QStringLiteral("app"), QStringLiteral("storedValueDamaged"),
              {.level = LogLevel::warn,
               .fields = {{QStringLiteral("key"), key},
                          {QStringLiteral("readable"), readable ? QStringLiteral("true") : QStringLiteral("false")},
                          {QStringLiteral("skipped"), QString::number(skipped)}}});
}

bool ShieldStore::keepUnreadable(const QString& key, std::optional<QVariant>& unreadable) {
    if (!unreadable) {
        return true;
    }
    // An earlier copy is never overwritten: it holds what the first damaged value held.
    const QString aside = unreadableKey(key);
    if (!defaults_.contains(aside) && !defaults_.setValue(aside, *unreadable)) {
        return false;
    }
    unreadable.reset();
    return true;
}

void ShieldStore::setSettings(const ShieldSettings& settings) {
    settings_ = settings;
    emit settingsChanged();
    emit changed();
    saveSettings();
}

void ShieldStore::updateSettings(const std::function<void(ShieldSettings&)>& change) {
    ShieldSettings next = settings_;
    change(next);
    setSettings(next);
}

void ShieldStore::saveSettings() {
    if (!keepUnreadable(settingsKey(), unreadableSettings_)) {
        return;
    }
    defaults_.setValue(settingsKey(), settings_.encode());
}

void ShieldStore::setChats(const QList<ProtectedChat>& chats) {
    chats_ = chats;
    emit chatsChanged();
    emit changed();
    saveChats(chats_, chatsKey());
}

void ShieldStore::saveChats(const QList<ProtectedChat>& chats, const QString& key) {
    if (key == chatsKey() && !keepUnreadable(key, unreadableChats_)) {
        return;
    }
    defaults_.setValue(key, ProtectedChat::encodeList(chats));
}

QList<ProtectedChat> ShieldStore::shieldedChats() const {
    QList<ProtectedChat> shielded;
    for (const ProtectedChat& chat : chats_) {
        if (shieldSources_.contains(chat.source)) {
            shielded.append(chat);
        }
    }
    return shielded;
}

std::optional<ProtectedChat> ShieldStore::protectedChat(const QString& title, ChatSource source) const {
    for (const ProtectedChat& chat : chats_) {
        if (shieldSources_.contains(chat.source) && chat.matches(title, source)) {
            return chat;
        }
    }
    return std::nullopt;
}

bool ShieldStore::isProtected(const QString& title, ChatSource source) const {
    return protectedChat(title, source).has_value();
}

ShieldStore::AddChatOutcome ShieldStore::addChat(const QString& title, ProtectedChat::Kind kind, ChatSource source) {
    const QString trimmed = text::trimmedWhitespaceAndNewlines(title);
    if (trimmed.isEmpty() || isProtected(trimmed, source)) {
        return AddChatOutcome::unchanged;
    }
    if (!shieldSources_.contains(source)) {
        return AddChatOutcome::refused;
    }
    ProtectedChat chat;
    chat.title = trimmed;
    chat.kind = kind;
    chat.notificationsSecured = false;
    chat.addedAt = clock_.now().toUTC();
    chat.source = source;
    chat.level = settings_.level;
    chat.pauseWhilePresenting = false;

    QList<ProtectedChat> others;
    for (const ProtectedChat& existing : chats_) {
        if (!existing.matches(trimmed, source)) {
            others.append(existing);
        }
    }
    setChats(others);
    others.append(chat);
    setChats(others);
    return AddChatOutcome::added;
}

void ShieldStore::removeChat(const QString& title, ChatSource source) {
    QList<ProtectedChat> kept;
    for (const ProtectedChat& chat : chats_) {
        if (!chat.matches(title, source)) {
            kept.append(chat);
        }
    }
    setChats(kept);
}

void ShieldStore::updateChat(const ProtectedChat& chat) {
    const QString id = chat.id();
    for (qsizetype i = 0; i < chats_.size(); ++i) {
        // Ids are texts: canonically equivalent titles name the same chat.
        if (text::canonicallyEqual(chats_[i].id(), id)) {
            QList<ProtectedChat> next = chats_;
            next[i] = chat;
            setChats(next);
            return;
        }
    }
}

bool ShieldStore::llmActive() const {
    return settings_.llmEnabled && settings_.llmConsentAt.has_value();
}

std::shared_ptr<JudgmentStore> ShieldStore::makeJudgmentStore(const QString& userId, const QString& secret) {
    QString file;
    if (!judgmentFilePath_.isEmpty()) {
        file = QFileInfo(judgmentFilePath_).absolutePath() + QStringLiteral("/judgments-") +
               messageFingerprint(userId) + QStringLiteral(".bin");
    }
    auto store = JudgmentStore::create(file, secret, judgmentScope(), clock_, judgmentWriteDelay);
    activeJudgments_ = store;
    std::erase_if(judgmentStores_, [](const std::weak_ptr<JudgmentStore>& weak) { return weak.expired(); });
    judgmentStores_.push_back(store);
    return store;
}

int ShieldStore::judgmentCount() const {
    const auto active = activeJudgments_.lock();
    return active ? active->count() : 0;
}

std::vector<std::shared_ptr<JudgmentStore>> ShieldStore::liveJudgmentStores() {
    std::vector<std::shared_ptr<JudgmentStore>> live;
    for (const auto& weak : judgmentStores_) {
        if (auto store = weak.lock()) {
            live.push_back(std::move(store));
        }
    }
    std::erase_if(judgmentStores_, [](const std::weak_ptr<JudgmentStore>& weak) { return weak.expired(); });
    return live;
}

void ShieldStore::clearJudgments() {
    // Every cache still held, not only the last: an older engine's pending write must not bring entries back.
    for (const auto& store : liveJudgmentStores()) {
        store->removeAll();
    }
    if (!judgmentFilePath_.isEmpty()) {
        QFile::remove(judgmentFilePath_);
    }
    emit changed();
}

void ShieldStore::deleteJudgmentFiles() {
    if (judgmentFilePath_.isEmpty()) {
        return;
    }
    QDir folder = QFileInfo(judgmentFilePath_).absoluteDir();
    const QFileInfoList items =
        folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& item : items) {
        // Files and links only: a folder that happens to match is not ours to delete.
        if (item.fileName().startsWith(QStringLiteral("judgments")) && (!item.isDir() || item.isSymLink())) {
            QFile::remove(item.absoluteFilePath());
        }
    }
}

QByteArray ShieldStore::exportBundle(const QDateTime& exportedAt) const {
    QJsonArray chats;
    for (const ProtectedChat& chat : chats_) {
        chats.append(chat.toJson());
    }
    QJsonArray stats;
    for (const StatsStore::Day& day : stats_->sortedDays()) {
        stats.append(day.toJson());
    }
    QJsonArray feedback;
    for (const FeedbackStore::Entry& entry : feedback_->entries()) {
        feedback.append(entry.toJson());
    }
    QJsonObject bundle;
    bundle.insert(QStringLiteral("exportedAt"), internetDateTimeText(exportedAt));
    bundle.insert(QStringLiteral("settings"), settings_.toJson());
    bundle.insert(QStringLiteral("chats"), chats);
    bundle.insert(QStringLiteral("stats"), stats);
    bundle.insert(QStringLiteral("feedback"), feedback);
    // QJsonObject keeps its keys sorted, at every level.
    return QJsonDocument(bundle).toJson(QJsonDocument::Indented);
}

void ShieldStore::eraseAll() {
    defaults_.removeValue(settingsKey());
    defaults_.removeValue(chatsKey());
    // Erasing all data includes the copies kept aside of damaged values.
    defaults_.removeValue(unreadableKey(settingsKey()));
    defaults_.removeValue(unreadableKey(chatsKey()));
    unreadableSettings_.reset();
    unreadableChats_.reset();

    (void)secrets_->remove(apiKeySecretName());  // a failure is logged by the secret store
    clearJudgments();
    deleteJudgmentFiles();
    stats_->reset();
    feedback_->eraseAll();

    setSettings(ShieldSettings());
    setChats({});
}

std::optional<WexoraSeasonalSuggestion> ShieldStore::refreshCostumeSuggestion(const QDateTime& date,
                                                                               const QCalendar& calendar) {
    Q_UNUSED(date);
    Q_UNUSED(calendar);
    costumeSuggestion_.reset();
    emit costumeSuggestionChanged();
    return std::nullopt;
}

}  // namespace wexora
