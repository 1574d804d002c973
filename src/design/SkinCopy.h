#pragma once

#include "design/TextFormat.h"
#include "engine/RantTone.h"
#include "engine/SoftenLevel.h"

#include <QtCore/QHash>
#include <QtCore/QString>

namespace wexora {

// The texts of one skin. Four tables exist (glass, soft, fire, neon), each built once; neon is glass with
// some fields replaced. The formats take a count, a character count or a text, as their names say.
struct SkinCopy {
    QString brandTagline;
    QString unit;
    QString statusOn;
    QString statusPaused;
    TextFormat countToday;
    QString shieldedSection;
    QString unshieldedSection;
    QString shieldOnBadge;
    QString softenedBy;
    QString cleanLabel;
    QString peek;
    QString unpeek;
    TextFormat originalFolded;
    QString originalOpened;
    QHash<SoftenLevel, QString> levelNames;
    QString levelTitle;
    QString normalReplyTab;
    QString rantTab;
    QString composerHint;
    QString coolCheckTitle;
    QString rantTitle;
    QString rantPanel;
    QString rantNote;
    QString rantMeter;
    QString burn;
    QString burnedTitle;
    QString burnedBody;
    QString reviveRant;
    QString politeTitle;
    QHash<RantTone, QString> toneNames;
    QString stanceTitle;
    QString checkStance;
    QString checkClean;
    QString cavesWarning;
    QString residualWarning;
    QString ventSuggestion;
    QString sendPolite;
    QString rephrase;
    QString undoBar;
    QString undo;
    QString sentBadge;
    QString softening;
    TextFormat scanningCount;
    QString unsafeText;
    QString serviceDownTitle;
    QString serviceDownBody;
    QString feishuChangedTitle;
    QString feishuChangedBody;
    TextFormat nonText;
    QString loginExpiredTitle;
    QString loginExpiredBody;
    QString feedbackTitle;
    QString reportTitle;
    TextFormat reportHero;
    QString reportBadge;
    QString reportBadgeSub;
    QString mascot;
    QString counterButton;
    QString counterDraftLabel;
    QString counterLoading;
    QString counterSend;
    QString counterRephrase;
    QString counterUndoBar;
    TextFormat counterSentBadge;

    bool operator==(const SkinCopy&) const = default;

    static const SkinCopy& glass();
    static const SkinCopy& soft();
    static const SkinCopy& fire();
    static const SkinCopy& neon();
    // The fixed wording of the agency look, the glass texts whatever skin the user chose.
    static const SkinCopy& agency();
};

} // namespace wexora
