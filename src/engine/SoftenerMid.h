#pragma once

// The mid level (scolding dropped, commands turned into requests, the disparaged thing named once at
// the front) and the key points of a message. Pure functions, safe from any thread.

#include "engine/RewriteOutput.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QStringView>

namespace wexora::Softener {

// The mid result when nothing of the message is left.
QString midFallback();

// The mid-level rewrite; never empty.
QString softenMid(QStringView text);

// One point per request sentence, then "截止：" + each deadline and "涉及 " + each mention of the
// text; no duplicates, possibly empty.
QStringList extractPoints(QStringView text);

// The key points when they keep every fact of the text; else the mid text as the single point when
// that keeps them; else the mid text itself and no points.
RewriteOutput pointsOutput(QStringView text, const QStringList& points);

} // namespace wexora::Softener
