#pragma once

#include "base/Regex.h"
#include "engine/OutgoingCheck.h"
#include "engine/RantIntent.h"
#include "engine/RantTone.h"
#include "engine/RewriteService.h"

#include <QCoro/QCoroTask>

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QStringView>

#include <optional>
#include <vector>

namespace wexora {

// A rant turned into a message the user could actually send, with what the rant wanted and
// flags that tell a caller how far the message can be trusted.
struct RantConversion {
    QString rant; // as the user typed it
    RantTone tone = RantTone::firm;
    QString text;                // the message, real names restored
    QList<RantIntent> intents;   // in cue-table order
    QStringList stance;          // one label per intent; vent has none
    QStringList facts;           // situation facts found in the rant
    bool caves = false;          // cooperative wording that gives way although the rant refuses or delays
    bool residualThorns = false; // the message still holds a thorn of any kind
    QStringList droppedFacts;    // numbers, mentions and time points of the rant the message lacks
    bool hollow = false;         // little more than acknowledgements

    bool operator==(const RantConversion&) const = default;

    struct IntentCue {
        Regex pattern;
        RantIntent intent;
    };

    // The cue table, in the order intents are reported.
    static const std::vector<IntentCue>& intentCues();
    // Acknowledgements, courtesies and separators: what is left after removing them shows a hollow message.
    static const Regex& hollowPhrases();
    // The demonstration rant, whitespace-normalised.
    static const QString& sampleRant();
    // The opening sentence of the local conversion for a tone.
    static QString opening(RantTone tone);
    // The message the local conversion gives a rant that only vents.
    static QString ventOnlyMessage();

    static QList<RantIntent> detectIntents(QStringView rant);
    // The local, rule-based conversion. Always yields a text.
    static QString convert(QStringView rant, RantTone tone, const QList<RantIntent>& intents);
    // A conversion may stand in for the user's wording only without thorns and with some text.
    static bool isUsable(const RantConversion& conversion);

    static QStringList stanceLabels(const QList<RantIntent>& intents);
    static QStringList detectFacts(QStringView rant);
    // Deadlines, then date words, skipping any already covered by a longer point taken before.
    static QStringList timePoints(QStringView rant);
    static QStringList findDroppedFacts(QStringView rant, QStringView text);
};

// Converts a rant through a rewrite service. With `names`, the names (and every at-mention) are
// replaced by placeholders before the rant leaves and put back into the reply. The service's
// failure is passed on as it is. The service must outlive the task.
QCoro::Task<RewriteResult<RantConversion>> convertRantViaService(QString rant, RantTone tone, RewriteService& service,
                                                                 std::optional<QStringList> names = std::nullopt);

// The offline review of the user's own outgoing message: heavy with a calmer wording when it
// holds any thorn, otherwise the empty check. Never light.
OutgoingCheck localOutgoingCheck(QStringView text);

} // namespace wexora
