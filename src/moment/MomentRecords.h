#pragma once

// The values of the moment workspace: how a moment began, what is asked, the load state of each result,
// and the records the user keeps (saved drafts, ideas, the expression preference) with their stored JSON.
// The request, reply and see types the relay carries live in backend/.

#include "backend/DraftTone.h"
#include "backend/MomentDraft.h"
#include "backend/MomentMode.h"
#include "backend/MomentRequest.h"
#include "backend/MomentServiceError.h"
#include "backend/SeeView.h"
#include "base/EnumNames.h"

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUuid>

#include <optional>

namespace wexora {

// How the current moment began.
enum class MomentEntry { manual, clipboard, im, sample, idea };
// The two quick-draft directions; the case name keys the quick drafts and is sent as the direction.
enum class QuickDirection { clarify, boundary };
// What the user wants to achieve.
enum class MomentIntent { boundary, dissatisfaction, request, soften };

// The label an intent is shown and sent as.
QString intentLabel(MomentIntent intent);

// The state of one asynchronous result. Equal when the same case with the same message.
struct MomentLoadState {
    enum class Kind { idle, loading, ready, failed };
    Kind kind = Kind::idle;
    QString message; // the user text of a failure

    static MomentLoadState idle() { return {}; }
    static MomentLoadState loading() { return {Kind::loading, {}}; }
    static MomentLoadState ready() { return {Kind::ready, {}}; }
    static MomentLoadState failed(QString message) { return {Kind::failed, std::move(message)}; }
    bool isIdle() const { return kind == Kind::idle; }
    bool isLoading() const { return kind == Kind::loading; }
    bool isReady() const { return kind == Kind::ready; }
    bool isFailed() const { return kind == Kind::failed; }
    bool operator==(const MomentLoadState&) const = default;
};

// One generated text the user can edit. `original` is the text as delivered and never changes with edits.
struct MomentQuickDraft {
    QString text;
    QString original;
    MomentLoadState state;
    std::optional<QString> warning;

    static MomentQuickDraft placeholder(MomentLoadState state) { return {{}, {}, std::move(state), std::nullopt}; }
    bool operator==(const MomentQuickDraft&) const = default;
};

// Dates of the stored records: seconds since 2001-01-01 00:00:00 UTC, with fraction.
double secondsSinceReferenceDate(const QDateTime& date);
QDateTime dateFromReferenceSeconds(double seconds);
// Canonical hyphenated form in upper case.
QString uuidText(const QUuid& id);
// The canonical 36-character form in either case; none for anything else.
std::optional<QUuid> uuidFromText(const QString& text);

// One draft the user chose to keep.
struct SavedDraft {
    QUuid id;
    QString text;
    MomentMode mode = MomentMode::reply;
    QDateTime createdAt;
    std::optional<QString> source; // never written by this system, kept when read

    bool operator==(const SavedDraft&) const = default;
    QJsonObject toJson() const;
    // Strict: id, text, mode and createdAt required with their types; a missing source is none.
    static std::optional<SavedDraft> fromJson(const QJsonValue& value);
};

// One idea note.
struct SavedIdea {
    QUuid id;
    QString text;
    QDateTime createdAt;

    bool operator==(const SavedIdea&) const = default;
    QJsonObject toJson() const;
    static std::optional<SavedIdea> fromJson(const QJsonValue& value);
};

// The user's expression preference ("我的方式").
struct VoicePreference {
    bool enabled = false;
    bool confirmed = false;
    QString style;
    QStringList boundaries;
    std::optional<QDateTime> updatedAt;

    bool operator==(const VoicePreference&) const = default;
    // The preference as sent with every generation request; none unless enabled and confirmed.
    std::optional<QString> promptSummary() const;

    QJsonObject toJson() const;
    static std::optional<VoicePreference> fromJson(const QJsonValue& value);
    // One compact JSON object; none when the bytes are no readable preference.
    QByteArray encode() const;
    static std::optional<VoicePreference> decode(const QByteArray& stored);
};

// A stored list decoded entry by entry: one damaged entry costs only itself.
template <typename Record>
struct DecodedRecords {
    QList<Record> records; // every entry that decoded, in stored order
    int skippedEntries = 0;
    // False when something stored was lost: not a JSON array, or an entry was skipped.
    bool whole = true;
};

// The stored lists: one compact JSON array each.
QByteArray encodeDrafts(const QList<SavedDraft>& drafts);
DecodedRecords<SavedDraft> decodeDrafts(const QByteArray& stored);
QByteArray encodeIdeas(const QList<SavedIdea>& ideas);
DecodedRecords<SavedIdea> decodeIdeas(const QByteArray& stored);

// The built-in sample see view, built once.
const SeeView& sampleSeeView();
// The same view with every evidence that does not stand word for word in `source` removed.
SeeView filteringEvidence(const SeeView& view, const QString& source);

// The user text of a moment service failure.
QString momentErrorMessage(MomentServiceError error);

constexpr std::u16string_view caseName(MomentEntry value)
{
    switch (value) {
    case MomentEntry::manual:
        return u"manual";
    case MomentEntry::clipboard:
        return u"clipboard";
    case MomentEntry::im:
        return u"im";
    case MomentEntry::sample:
        return u"sample";
    case MomentEntry::idea:
        return u"idea";
    }
    return {};
}

constexpr std::u16string_view caseName(QuickDirection value)
{
    switch (value) {
    case QuickDirection::clarify:
        return u"clarify";
    case QuickDirection::boundary:
        return u"boundary";
    }
    return {};
}

constexpr std::u16string_view caseName(MomentIntent value)
{
    switch (value) {
    case MomentIntent::boundary:
        return u"boundary";
    case MomentIntent::dissatisfaction:
        return u"dissatisfaction";
    case MomentIntent::request:
        return u"request";
    case MomentIntent::soften:
        return u"soften";
    }
    return {};
}

} // namespace wexora
