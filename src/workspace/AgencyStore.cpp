#include "workspace/AgencyStore.h"

#include "base/EventLog.h"
#include "base/TextUnits.h"
#include "platform/Clock.h"
#include "platform/Preferences.h"
#include "platform/ThreadPriority.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QPromise>

#include <memory>

namespace wexora {

namespace {

QString count(const QString& text)
{
    return QString::number(text::characterCount(text));
}

template <typename Record>
QList<Record> withoutId(const QList<Record>& records, const QUuid& id)
{
    QList<Record> kept;
    kept.reserve(records.size());
    for (const Record& record : records) {
        if (record.id != id)
            kept.append(record);
    }
    return kept;
}

} // namespace

AgencyStore::AgencyStore(Preferences& defaults, const Clock& clock, EventLog* log, QObject* parent)
    : AgencyAppearanceSource(parent), m_defaults(defaults), m_clock(clock), m_log(log)
{
    loadDrafts();
    loadIdeas();
    loadVoice();
    // The stored word is normalised: anything but "light" and "dark" is system.
    m_appearance = storedAgencyAppearance(m_defaults);
    // Written back only when the stored form differs: each write replaces the whole preferences file.
    const QString word = QStringView(caseName(m_appearance)).toString();
    if (m_defaults.value(appearanceKey()) != QVariant(word))
        saveAppearance();
    const QVariant storedHidden = m_defaults.value(guideHiddenKey());
    m_guideHidden = storedHidden.toBool();
    if (storedHidden.typeId() != QMetaType::Bool)
        m_defaults.setValue(guideHiddenKey(), m_guideHidden);
}

AgencyStore::~AgencyStore()
{
    // Changes made while the list was decoding are written with it; without any, nothing is.
    if (m_draftsDecoding && m_draftsDecoding->changed) {
        finishDraftsDecoding(false);
    } else if (m_draftsDecoding) {
        // The worker may still be reading the list from the preferences, which this store does not outlive: its
        // result is taken (and dropped) once it is there.
        [[maybe_unused]] const DecodedRecords<SavedDraft> unused = m_draftsDecoding->result.takeResult();
    }
    if (m_draftsDecoder.joinable())
        m_draftsDecoder.join();
}

void AgencyStore::loadDrafts()
{
    // A large list the preferences have not decoded yet is read as well as decoded on the worker.
    const bool undecoded = m_defaults.isUndecoded(draftsKey());
    const QVariant stored = undecoded ? QVariant() : m_defaults.value(draftsKey());
    if (!undecoded && !stored.isValid())
        return;
    if (!undecoded &&
        (stored.typeId() != QMetaType::QByteArray || stored.toByteArray().size() < kBackgroundDecodeBytes)) {
        takeDecodedDrafts(stored, stored.typeId() == QMetaType::QByteArray ? decodeDrafts(stored.toByteArray())
                                                                           : DecodedRecords<SavedDraft>{});
        return;
    }
    auto promise = std::make_shared<QPromise<DecodedRecords<SavedDraft>>>();
    // Started here, so asking for the result waits even before the thread has begun the task.
    promise->start();
    DraftsDecoding& decoding = m_draftsDecoding.emplace();
    decoding.stored = std::make_shared<QVariant>(stored);
    decoding.result = promise->future();
    decoding.watcher = new QFutureWatcher<DecodedRecords<SavedDraft>>(this);
    connect(decoding.watcher, &QFutureWatcherBase::finished, this, [this] { finishDraftsDecoding(true); });
    decoding.watcher->setFuture(decoding.result);
    // The stored value is set before the result, so it is there once the result is. A thread of its own, at a
    // lower priority: the page fills in when the list arrives, and the start should not wait for it.
    m_draftsDecoder = std::thread([promise, out = decoding.stored, defaults = &m_defaults, undecoded] {
        lowerCurrentThreadPriority();
        if (undecoded)
            *out = defaults->value(draftsKey());
        promise->addResult(out->typeId() == QMetaType::QByteArray ? decodeDrafts(out->toByteArray())
                                                                  : DecodedRecords<SavedDraft>{});
        promise->finish();
    });
}

void AgencyStore::takeDecodedDrafts(const QVariant& stored, const DecodedRecords<SavedDraft>& decoded)
{
    m_drafts.append(decoded.records);
    m_skippedDrafts = decoded.skippedEntries;
    // Absent: the preferences found it damaged when they decoded it, and kept it aside themselves.
    if (stored.isValid() && (stored.typeId() != QMetaType::QByteArray || !decoded.whole)) {
        m_unreadableDrafts = stored;
        logDamage(draftsKey(), decoded.skippedEntries);
    }
}

void AgencyStore::finishDraftsDecoding(bool announce)
{
    if (!m_draftsDecoding)
        return;
    DraftsDecoding decoding = std::move(*m_draftsDecoding);
    m_draftsDecoding.reset();
    // It may be the one calling.
    decoding.watcher->disconnect(this);
    decoding.watcher->deleteLater();
    DecodedRecords<SavedDraft> decoded = decoding.result.result();
    if (decoding.cleared)
        decoded.records.clear();
    else if (!decoding.deleted.isEmpty())
        decoded.records.removeIf([&](const SavedDraft& draft) { return decoding.deleted.contains(draft.id); });
    // The drafts saved meanwhile are the newest and stay in front.
    takeDecodedDrafts(*decoding.stored, decoded);
    if (decoding.changed)
        writeDrafts();
    if (announce)
        emit draftsChanged();
}

void AgencyStore::waitForDrafts()
{
    finishDraftsDecoding(true);
}

void AgencyStore::loadIdeas()
{
    const QVariant stored = m_defaults.value(ideasKey());
    if (!stored.isValid())
        return;
    const bool isData = stored.typeId() == QMetaType::QByteArray;
    DecodedRecords<SavedIdea> decoded;
    if (isData)
        decoded = decodeIdeas(stored.toByteArray());
    m_ideas = decoded.records;
    m_skippedIdeas = decoded.skippedEntries;
    if (!isData || !decoded.whole) {
        m_unreadableIdeas = stored;
        logDamage(ideasKey(), decoded.skippedEntries);
    }
}

void AgencyStore::loadVoice()
{
    const QVariant stored = m_defaults.value(voiceKey());
    std::optional<VoicePreference> decoded;
    if (stored.typeId() == QMetaType::QByteArray)
        decoded = VoicePreference::decode(stored.toByteArray());
    if (stored.isValid() && !decoded) {
        // Not written back now: the damaged value stays until the user sets a preference.
        m_unreadableVoice = stored;
        logDamage(voiceKey(), 0);
        return;
    }
    m_voice = decoded.value_or(VoicePreference{});
    saveVoice();
}

bool AgencyStore::keepUnreadable(const QString& key, std::optional<QVariant>& unreadable)
{
    if (!unreadable)
        return true;
    // An earlier copy is never overwritten: it holds what the first damaged value held.
    const QString aside = unreadableKey(key);
    if (!m_defaults.contains(aside) && !m_defaults.setValue(aside, *unreadable))
        return false;
    unreadable.reset();
    return true;
}

void AgencyStore::logDamage(const QString& key, int skipped) const
{
    if (m_log == nullptr)
        return;
    m_log->log(QStringLiteral("agency"), QStringLiteral("storedValueDamaged"),
               {.level = LogLevel::warn,
                .fields = {{QStringLiteral("key"), key}, {QStringLiteral("skipped"), QString::number(skipped)}}});
}

void AgencyStore::log(const QString& name, LogFields fields) const
{
    if (m_log != nullptr)
        m_log->log(QStringLiteral("agency"), name, {.fields = std::move(fields)});
}

void AgencyStore::writeDrafts()
{
    // The stored list is not written over before it is in: the change is merged with it then.
    if (m_draftsDecoding) {
        m_draftsDecoding->changed = true;
        return;
    }
    if (keepUnreadable(draftsKey(), m_unreadableDrafts))
        m_defaults.setValue(draftsKey(), encodeDrafts(m_drafts));
}

void AgencyStore::writeIdeas()
{
    if (keepUnreadable(ideasKey(), m_unreadableIdeas))
        m_defaults.setValue(ideasKey(), encodeIdeas(m_ideas));
}

void AgencyStore::saveVoice()
{
    if (!keepUnreadable(voiceKey(), m_unreadableVoice))
        return;
    // The stored copy carries the time of this write; the published value keeps its own.
    VoicePreference stored = m_voice;
    stored.updatedAt = m_clock.now();
    m_defaults.setValue(voiceKey(), stored.encode());
}

void AgencyStore::saveAppearance()
{
    m_defaults.setValue(appearanceKey(), QStringView(caseName(m_appearance)).toString());
}

void AgencyStore::setVoice(const VoicePreference& voice)
{
    m_voice = voice;
    emit voiceChanged();
    saveVoice();
}

void AgencyStore::setAppearance(AgencyAppearance appearance)
{
    const bool changed = m_appearance != appearance;
    m_appearance = appearance;
    saveAppearance();
    if (changed)
        emit appearanceChanged(appearance);
}

void AgencyStore::setGuideHidden(bool hidden)
{
    const bool changed = m_guideHidden != hidden;
    m_guideHidden = hidden;
    m_defaults.setValue(guideHiddenKey(), hidden);
    if (changed)
        emit guideHiddenChanged(hidden);
}

bool AgencyStore::saveDraft(const QString& text, MomentMode mode, const std::optional<QString>& source)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return false;
    m_drafts.prepend(SavedDraft{
        .id = QUuid::createUuid(), .text = trimmed, .mode = mode, .createdAt = m_clock.now(), .source = source});
    emit draftsChanged();
    writeDrafts();
    log(QStringLiteral("draftSaved"),
        {{QStringLiteral("mode"), QStringView(caseName(mode)).toString()}, {QStringLiteral("len"), count(trimmed)}});
    return true;
}

QList<SavedDraft> AgencyStore::recentDrafts() const
{
    return m_drafts.mid(0, kRecentDrafts);
}

void AgencyStore::deleteDraft(const QUuid& id)
{
    if (m_draftsDecoding)
        m_draftsDecoding->deleted.insert(id);
    m_drafts = withoutId(m_drafts, id);
    emit draftsChanged();
    writeDrafts();
    log(QStringLiteral("draftDeleted"));
}

bool AgencyStore::saveIdea(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return false;
    m_ideas.prepend(SavedIdea{.id = QUuid::createUuid(), .text = trimmed, .createdAt = m_clock.now()});
    emit ideasChanged();
    writeIdeas();
    log(QStringLiteral("ideaSaved"), {{QStringLiteral("len"), count(trimmed)}});
    return true;
}

void AgencyStore::deleteIdea(const QUuid& id)
{
    m_ideas = withoutId(m_ideas, id);
    emit ideasChanged();
    writeIdeas();
    log(QStringLiteral("ideaDeleted"));
}

void AgencyStore::confirmVoice()
{
    VoicePreference next = m_voice;
    next.confirmed = true;
    setVoice(next);
    next.enabled = true;
    setVoice(next);
    log(QStringLiteral("voiceConfirmed"));
}

void AgencyStore::resetVoice()
{
    setVoice(VoicePreference{});
    log(QStringLiteral("voiceReset"));
}

void AgencyStore::deleteAllContent()
{
    if (m_draftsDecoding)
        m_draftsDecoding->cleared = true;
    m_drafts.clear();
    m_ideas.clear();
    emit draftsChanged();
    emit ideasChanged();
    setVoice(VoicePreference{});
    writeDrafts();
    writeIdeas();
    log(QStringLiteral("contentDeleted"));
}

std::optional<QByteArray> AgencyStore::exportData()
{
    waitForDrafts();
    QJsonArray drafts;
    for (const SavedDraft& draft : m_drafts)
        drafts.append(draft.toJson());
    QJsonArray ideas;
    for (const SavedIdea& idea : m_ideas)
        ideas.append(idea.toJson());
    const QJsonObject root{{QStringLiteral("drafts"), drafts},
                           {QStringLiteral("ideas"), ideas},
                           {QStringLiteral("voice"), m_voice.toJson()},
                           {QStringLiteral("exportedAt"), secondsSinceReferenceDate(m_clock.now())}};
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

} // namespace wexora
