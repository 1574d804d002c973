#pragma once

#include "base/ChatSource.h"
#include "base/EnumNames.h"
#include "stores/FeedbackStore.h"
#include "stores/ProtectedChat.h"
#include "stores/ShieldSettings.h"
#include "stores/WexoraSeasonalSuggestion.h"

#include <QCoro/QCoroTask>
#include <QtCore/QByteArray>
#include <QtCore/QCalendar>
#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace wexora {

class AppPaths;
class Clock;
class EventLogger;
class JudgmentStore;
class Keychain;
class Preferences;
class SecretStore;
class StatsStore;

// The one owner of the user's local state: settings, protected chats, daily statistics, feedback, the secret
// store and the per-account judgment caches. Every change is written to the preferences at once, so nothing
// needs saving at quit. Main thread only.
//
// A stored list or value that does not decode whole costs only the entries that are damaged: the rest load,
// the damage is logged (counts only), and the stored value is kept once under its key plus ".unreadable"
// before the first write replaces it.
class ShieldStore : public QObject {
    Q_OBJECT

public:
    static QString settingsKey() { return QStringLiteral("shield.settings.v1"); }
    static QString chatsKey() { return QStringLiteral("shield.protectedChats.v1"); }
    static QString apiKeySecretName() { return QStringLiteral("llm.apiKey"); }
    static QString judgmentScope() { return QStringLiteral("relay"); }
    static constexpr double kJudgmentWriteDelay = 0.5;

    enum class AddChatOutcome { added, unchanged, refused };

    // The platform layers the store builds on; each pointer may be null (then the store does without it).
    struct Environment {
        Keychain* keychain = nullptr;    // for the keychain secret store on the standard domain
        const AppPaths* paths = nullptr; // the judgment files' folder on the standard domain
        const Clock* clock = nullptr;    // the system clock when null
        EventLogger* log = nullptr;
    };

    // `secrets` null: a keychain store for the application's service on the standard domain (when a keychain
    // is given), an empty in-memory store otherwise. Only the standard domain has judgment files, so a store
    // on any other domain touches neither the keyring nor the disk outside its preferences.
    ShieldStore(Preferences& defaults, std::shared_ptr<SecretStore> secrets, QSet<ChatSource> shieldSources,
                const Environment& environment, QObject* parent = nullptr);
    ~ShieldStore() override;

    Preferences& defaults() const { return m_defaults; }
    SecretStore& secrets() const { return *m_secrets; }
    std::shared_ptr<SecretStore> sharedSecrets() const { return m_secrets; }
    const QSet<ChatSource>& shieldSources() const { return m_shieldSources; }
    StatsStore& stats() const { return *m_stats; }
    const FeedbackStore& feedback() const { return *m_feedback; }
    // The base judgment file; empty when the store has none.
    QString judgmentFilePath() const { return m_judgmentFilePath; }

    const ShieldSettings& settings() const { return m_settings; }
    // Publishes, then writes.
    void setSettings(const ShieldSettings& settings);
    // Changes some fields of the current settings; publishes, then writes.
    void updateSettings(const std::function<void(ShieldSettings&)>& change);
    void saveSettings();

    const QList<ProtectedChat>& chats() const { return m_chats; }
    // Publishes, then writes.
    void setChats(const QList<ProtectedChat>& chats);
    void saveChats(const QList<ProtectedChat>& chats, const QString& key);

    // Stored chats whose source can be protected, in list order.
    QList<ProtectedChat> shieldedChats() const;
    std::optional<ProtectedChat> protectedChat(const QString& title, ChatSource source) const;
    bool isProtected(const QString& title, ChatSource source) const;
    AddChatOutcome addChat(const QString& title, ProtectedChat::Kind kind, ChatSource source);
    // Removes every stored chat of that title and source, shielded or not; writes even when none matched.
    void removeChat(const QString& title, ChatSource source);
    // Replaces the first chat with the same id; nothing happens when none has it.
    void updateChat(const ProtectedChat& chat);

    bool llmActive() const;

    // The signed-in account's judgment cache (in memory only without a judgment file). The store keeps it
    // weakly; the caller's engine owns it.
    std::shared_ptr<JudgmentStore> makeJudgmentStore(const QString& userId, const QString& secret);
    // The entries of the cache made last, or 0 when it is gone or none was made.
    int judgmentCount() const;
    // Empties every live judgment cache and deletes the base judgment file. Other accounts' files stay.
    void clearJudgments();

    // Pretty-printed JSON, keys sorted at every level: chats, exportedAt, feedback, settings, stats.
    QByteArray exportBundle(const QDateTime& exportedAt) const;

    // Erases all local data of the store: settings and chats back to their defaults (and written), the
    // statistics and feedback emptied, "llm.apiKey" deleted, every judgment cache emptied and every file whose
    // name begins with "judgments" in the judgment folder deleted. The account vault and the keys of other
    // subsystems stay. Everything but the secret is erased before the call returns; the task ends once the
    // keyring has answered the secret's removal (a failure is logged by the secret store).
    QCoro::Task<void> eraseAll();

    const std::optional<WexoraSeasonalSuggestion>& costumeSuggestion() const { return m_costumeSuggestion; }
    // No seasonal offer is made: sets the suggestion to none and returns none.
    std::optional<WexoraSeasonalSuggestion> refreshCostumeSuggestion(const QDateTime& date, const QCalendar& calendar);

signals:
    void settingsChanged();
    void chatsChanged();
    void costumeSuggestionChanged();
    // Any change of the store, the judgment caches included.
    void changed();

private:
    void loadSettings();
    void loadChats();
    // Keeps a stored value that did not decode whole, once, before it is first replaced. False when the copy
    // could not be kept: the damaged value must then stay in place.
    bool keepUnreadable(const QString& key, std::optional<QVariant>& unreadable);
    void logDamage(const QString& key, bool readable, int skipped) const;
    void deleteJudgmentFiles();
    std::vector<std::shared_ptr<JudgmentStore>> liveJudgmentStores();

    Preferences& m_defaults;
    std::shared_ptr<SecretStore> m_secrets;
    QSet<ChatSource> m_shieldSources;
    const Clock& m_clock;
    EventLogger* m_log;
    QString m_judgmentFilePath;
    std::weak_ptr<JudgmentStore> m_activeJudgments;
    std::vector<std::weak_ptr<JudgmentStore>> m_judgmentStores; // every one made, while alive
    ShieldSettings m_settings;
    QList<ProtectedChat> m_chats;
    std::unique_ptr<StatsStore> m_stats;
    std::unique_ptr<FeedbackStore> m_feedback;
    std::optional<WexoraSeasonalSuggestion> m_costumeSuggestion;
    std::optional<QVariant> m_unreadableSettings;
    std::optional<QVariant> m_unreadableChats;
};

constexpr std::u16string_view caseName(ShieldStore::AddChatOutcome value)
{
    switch (value) {
    case ShieldStore::AddChatOutcome::added:
        return u"added";
    case ShieldStore::AddChatOutcome::unchanged:
        return u"unchanged";
    case ShieldStore::AddChatOutcome::refused:
        return u"refused";
    }
    return {};
}

} // namespace wexora
