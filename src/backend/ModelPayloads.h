#pragma once

// The payload texts of model requests: one compact JSON object, keys in ascending order, "/" and
// non-ASCII characters unescaped, UTF-8.

#include "engine/CounterRequest.h"
#include "engine/RantIntent.h"
#include "engine/RantTone.h"

#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QString>

namespace wexora {

// Every entry as a JSON string. The model service sends {"message": text} to judge and {"reply": draft}
// for an outgoing check.
QString encodePayload(const QMap<QString, QString>& entries);

// {"intents": names joined by "," (one text), "rant": the text unchanged, "tone": the tone's name}.
QString rantPayload(const QString& rant, RantTone tone, const QList<RantIntent>& intents);

// {"draft", "earlier" (array), "edge" (its number), "incoming", "style" (its name), "variant" (integer)};
// the sender is not sent.
QString counterPayload(const CounterRequest& request);

} // namespace wexora
