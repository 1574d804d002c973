#pragma once

// What the user is shown for a rewrite that came back from a service: the rewrite when it is faithful to
// the message (see FaithfulnessChecker), else the reason it cannot be used. Pure functions, safe from any
// thread.

#include "engine/MaskMap.h"
#include "engine/MessageVerdict.h"
#include "engine/RewriteOutput.h"
#include "engine/ShieldedMessage.h"
#include "engine/SoftenLevel.h"

#include <QtCore/QStringList>
#include <QtCore/QStringView>

#include <optional>

namespace wexora::RewriteOutcome {

using Outcome = ShieldedMessage::Outcome;

// A service's rewrite of `message`, names restored first when a map is given.
Outcome fromServiceRewrite(const RewriteOutput& output, QStringView message, SoftenLevel level, const MaskMap* names);

// A verdict on `message`: its output text is the one chosen for the level, its light and mid rewrites are
// the fallbacks at the points level. The quoted fragments are not demanded of the rewrite.
Outcome fromVerdict(QStringView message, const MessageVerdict& verdict, SoftenLevel level, const MaskMap* names);

// The points that pass the points check, else the first fallback text that passes as a single point.
QStringList usablePoints(QStringView message, const QStringList& points, const std::optional<QString>& firstFallback,
                         const std::optional<QString>& secondFallback, const QStringList& ignoredNames);

} // namespace wexora::RewriteOutcome
