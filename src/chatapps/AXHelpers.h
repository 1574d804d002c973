#pragma once

#include "chatapps/AXNode.h"
#include "platform/AXError.h"
#include "platform/AXValue.h"

#include <QtCore/QRectF>
#include <QtCore/QString>

#include <array>
#include <chrono>
#include <optional>

namespace wexora {

// Characters the clients' accessibility texts carry in place of an attachment and as invisible padding.
inline constexpr QChar kObjectReplacement{0xFFFC};
inline constexpr QChar kZeroWidthSpace{0x200B};

// Typed reads and writes of another application's elements. They hold no state and never fail
// loudly: an error, a missing value or a value of another type comes back empty, and callers decide
// what empty means. Each request waits at most the messaging time-out of the element it is made on.

// The nine attributes one dump record needs, in this order.
inline constexpr int kNodeBatchSize = 9;

std::optional<QString> axStringAttribute(const AXElement& element, const QString& attribute);
// A number's (or boolean's) truth value.
std::optional<bool> axBoolAttribute(const AXElement& element, const QString& attribute);
std::optional<AXElement> axElementAttribute(const AXElement& element, const QString& attribute);
// A list of elements; empty on any failure.
QList<AXElement> axElementsAttribute(const AXElement& element, const QString& attribute);
// A list of texts ("AXDOMClassList"); empty on any failure.
QStringList axStringListAttribute(const AXElement& element, const QString& attribute);
std::optional<AXRange> axRangeAttribute(const AXElement& element, const QString& attribute);
QList<AXElement> axWindows(const AXElement& application);
// None only when the window no longer exists; any other failure reads as not minimised.
std::optional<bool> axIsMinimized(const AXElement& window);
// "AXPosition" and "AXSize" read together.
std::optional<QRectF> axFrame(const AXElement& element);
// The first non-empty text of "AXValue" and "AXTitle", read together.
std::optional<QString> axValueOrTitle(const AXElement& element);
// The application's focused element when it is a text area whose value can be set.
std::optional<AXElement> axFocusedTextArea(const AXElement& application);
// Sets "AXValue" and reads it back: true only when the client kept exactly this text.
bool axSetValueVerified(const QString& text, const AXElement& element);
// An error reads as not settable.
bool axIsSettable(const AXElement& element, const QString& attribute);
bool axSetAttribute(const AXElement& element, const QString& attribute, const AXValue& value);
std::optional<qint64> axProcessId(const AXElement& element);
std::optional<AXElement> axElementAtPosition(const AXElement& application, QPointF point);
// A parameterised read that answers a rectangle.
std::optional<QRectF> axParameterizedRect(const AXElement& element, const QString& attribute, const AXValue& parameter);
// Any value of an attribute, for handing back as a parameter.
std::optional<AXValue> axValue(const AXElement& element, const QString& attribute);

// The node batch of one element in one request: nine slots, each empty when unreadable. `error`, when given,
// takes the request's own error (`cannotComplete`: no answer in time), `success` when the element answered.
std::array<std::optional<AXValue>, kNodeBatchSize> axReadNodeAttributes(const AXElement& element,
                                                                        AXError* error = nullptr);

// Appends the subtree under `root` to `dump` and `elements` (entry i of each describe one element),
// depth first in "AXChildren" order. Stops everywhere, setting the truncated flag, once the dump
// holds `nodeLimit` records or the deadline has passed; records nodes at `depthLimit` without
// reading their children.
void collectAXNodes(const AXElement& root, const QString& path, int depth, std::optional<int> parent, AXNodeDump& dump,
                    int nodeLimit, std::chrono::steady_clock::time_point deadline, QList<AXElement>& elements,
                    int depthLimit);

} // namespace wexora
