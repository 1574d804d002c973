#pragma once

// Turns the model's free-text replies into the system's types. A reply should hold one JSON object; the
// object is cut from the first "{" to the last "}", decoded strictly (a listed key of the wrong JSON type
// fails the whole reply, null counts as absent, unlisted keys are ignored) and its texts trimmed. A reply
// that cannot be used gives nothing, never part of a result. Pure functions, safe from any thread.

#include "backend/LLMVerdict.h"
#include "engine/CounterReply.h"
#include "engine/OutgoingCheck.h"
#include "engine/RewriteServiceError.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <expected>
#include <optional>

namespace wexora::LLMResponseParser {

// The UTF-8 bytes from the first "{" through the last "}"; none when either is missing or the last "}"
// comes before the first "{". Everything between stays, even a second object.
std::optional<QByteArray> extractJSON(const QString& content);

// {"thorny": bool (required), "tags", "fragments", "points": arrays of strings, "light", "mid": strings}.
// Unknown tag names are dropped; "light"/"mid" trimmed and dropped when empty; points trimmed, empty ones
// dropped; fragments unchanged. badResponse when there is no object, it does not decode, or it is thorny
// without a rewrite.
std::expected<LLMVerdict, RewriteServiceError> parseVerdict(const QString& content);

// Why parseVerdict refused the content: "noJSON", "wrongShape" or "noRewrite".
QString unusableReason(const QString& content);

// {"text": string}: the trimmed text when not empty.
std::optional<QString> parseRant(const QString& content);

// {"severity": "none"|"light"|"heavy", "tags", "fragments", "suggestion"}. A heavy check needs a non-blank
// suggestion (trimmed); the lighter ones never carry one.
std::optional<OutgoingCheck> parseOutgoingCheck(const QString& content);

// {"text": string, "stance": string}: the trimmed text when not empty, with the stance exactly as received
// (the model service cleans it).
std::optional<CounterReply> parseCounter(const QString& content);

} // namespace wexora::LLMResponseParser
