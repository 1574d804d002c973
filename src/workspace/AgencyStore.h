#pragma once

#include "base/LogEvent.h"
#include "design/AgencyAppearanceSource.h"
#include "moment/MomentRecords.h"

#include <QtCore/QByteArray>
#include <QtCore/QFutureWatcher>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QUuid>
#include <QtCore/QVariant>

#include <memory>
#include <optional>
#include <thread>

namespace wexora {

class Clock;
class EventLog;
class Preferences;

// What the workspace keeps on this machine: saved drafts, ideas, the expression preference, the appearance
// of the workspace windows and whether the first-run guide is hidden, one preference key each. Every change
// is written before the operation returns. It is the one writer of the appearance choice. Main thread only.
//
// A stored list that does not decode whole costs only its damaged entries; the stored bytes are kept once
// under the key plus ".unreadable" before the first write replaces them. An unreadable preference is not
// written back at start.
//
// A large stored draft list (kBackgroundDecodeBytes and more) is decoded on a worker thread: until it is in,
// drafts() holds only the drafts saved since, and changes are kept and merged into the decoded list when it
// arrives (saved drafts first, deleted ones left out, all of it gone after deleteAllContent), which then is
// written once and announced with draftsChanged. Nothing is written over the stored list before that, so a
// quit meanwhile writes nothing stale; the destructor waits for the list only to write changes made meanwhile.
class AgencyStore : public AgencyAppearanceSource {
    Q_OBJECT

public:
    static QString draftsKey() { return QStringLiteral("agency.drafts.v1"); }
    static QString ideasKey() { return QStringLiteral("agency.ideas.v1"); }
    static QString voiceKey() { return QStringLiteral("agency.voice.v1"); }
    static QString appearanceKey() { return QString::fromLatin1(kAgencyAppearanceKey); }
    static QString guideHiddenKey() { return QStringLiteral("agency.guideHidden"); }
    static QString unreadableKey(const QString& key) { return key + QStringLiteral(".unreadable"); }
    static constexpr int kRecentDrafts = 3;
    // A stored draft list this large or larger is decoded off the main thread (tens of milliseconds and more).
    static constexpr qsizetype kBackgroundDecodeBytes = qsizetype(256) << 10;

    AgencyStore(Preferences& defaults, const Clock& clock, EventLog* log, QObject* parent = nullptr);
    ~AgencyStore() override;

    Preferences& defaults() const { return m_defaults; }

    // While the stored list is still decoding, the drafts saved since.
    const QList<SavedDraft>& drafts() const { return m_drafts; }
    // True until a stored draft list decoding in the background is in (draftsChanged follows).
    bool draftsLoading() const { return m_draftsDecoding.has_value(); }
    // Takes in the stored draft list now, waiting for its decoding if need be.
    void waitForDrafts();
    const QList<SavedIdea>& ideas() const { return m_ideas; }
    const VoicePreference& voice() const { return m_voice; }
    AgencyAppearance appearance() const override { return m_appearance; }
    bool guideHidden() const { return m_guideHidden; }
    // Entries of the stored lists that could not be read at start.
    int skippedDrafts() const { return m_skippedDrafts; }
    int skippedIdeas() const { return m_skippedIdeas; }

    // Each assignment is written at once.
    void setVoice(const VoicePreference& voice);
    void setAppearance(AgencyAppearance appearance);
    void setGuideHidden(bool hidden);

    // Stores the trimmed text as the newest draft; blank text stores nothing. True when a draft was stored.
    bool saveDraft(const QString& text, MomentMode mode, const std::optional<QString>& source = std::nullopt);
    // The three newest drafts (all when there are fewer).
    QList<SavedDraft> recentDrafts() const;
    // Removes every draft with this id; written and logged even when none had it.
    void deleteDraft(const QUuid& id);
    bool saveIdea(const QString& text);
    void deleteIdea(const QUuid& id);
    void confirmVoice();
    void resetVoice();
    // Drafts, ideas and the preference; the appearance and the guide flag stay.
    void deleteAllContent();
    // The export: {"drafts","ideas","voice","exportedAt"}, compact, dates as seconds since 2001.
    // Waits for a stored draft list still decoding, so the export holds every draft.
    std::optional<QByteArray> exportData();

signals:
    void draftsChanged();
    void ideasChanged();
    void voiceChanged();
    void guideHiddenChanged(bool hidden);

private:
    void loadDrafts();
    // Decoded stored drafts (and their damage) merged with the changes made while they were decoding.
    void takeDecodedDrafts(const QVariant& stored, const DecodedRecords<SavedDraft>& decoded);
    // Waits for the decoding if need be; `announce`: emits draftsChanged.
    void finishDraftsDecoding(bool announce);
    void loadIdeas();
    void loadVoice();
    void writeDrafts();
    void writeIdeas();
    void saveVoice();
    void saveAppearance();
    // Keeps the damaged stored value once before its key is first replaced. False when it could not be kept:
    // the damaged value then stays in place.
    bool keepUnreadable(const QString& key, std::optional<QVariant>& unreadable);
    void logDamage(const QString& key, int skipped) const;
    void log(const QString& name, LogFields fields = {}) const;

    Preferences& m_defaults;
    const Clock& m_clock;
    EventLog* m_log;
    QList<SavedDraft> m_drafts;
    QList<SavedIdea> m_ideas;
    VoicePreference m_voice;
    AgencyAppearance m_appearance = AgencyAppearance::system;
    bool m_guideHidden = false;
    int m_skippedDrafts = 0;
    int m_skippedIdeas = 0;
    std::optional<QVariant> m_unreadableDrafts;
    std::optional<QVariant> m_unreadableIdeas;
    std::optional<QVariant> m_unreadableVoice;
    // A stored draft list decoding in the background, and what changed meanwhile.
    struct DraftsDecoding {
        std::shared_ptr<QVariant> stored; // set by the worker when it reads it from the preferences
        QFuture<DecodedRecords<SavedDraft>> result;
        QFutureWatcher<DecodedRecords<SavedDraft>>* watcher = nullptr;
        QSet<QUuid> deleted;  // ids deleted meanwhile
        bool cleared = false; // every draft deleted meanwhile
        bool changed = false;
    };
    std::optional<DraftsDecoding> m_draftsDecoding;
    std::thread m_draftsDecoder; // joined when the store goes, after its result was taken
};

} // namespace wexora
