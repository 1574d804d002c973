#pragma once

#include "chatapps/FeishuDesktopContext.h"
#include "engine/MessageDirection.h"
#include "platform/CancellationToken.h"

#include <QCoro/QCoroTask>
#include <QtCore/QList>
#include <QtCore/QRectF>
#include <QtCore/QStringList>

#include <optional>

namespace wexora {

// Driving the Feishu desktop client through its accessibility tree. The client is an Electron
// application; its page's DOM classes and ids show up as "AXDOMClassList" and "AXDOMIdentifier",
// and everything here rests on those class names. No element is cached: each operation reads the
// tree afresh, and every walk and search is bounded. Failures give nothing; ambiguity (two titles,
// two composers, both self- and other-marks) counts as failure.
namespace FeishuDesktopQuickReply {

// The class of the chat's own composer in the client's page.
inline const QString kChatEditor = QStringLiteral("lark__editor--chat");

inline constexpr auto kBundleIdentifier = "com.electron.lark";
inline constexpr int kAncestorWalkLimit = 48;
inline constexpr int kDirectionWalkLimit = 12;
inline constexpr int kSearchLimit = 180;
inline constexpr double kAppTimeout = 0.25;
inline constexpr double kSearchDeadline = 0.25;

bool isFeishuApp(const RunningApplication& application);
// Brings the client to the front, or launches it when it does not run.
void openFeishuApp(const FeishuDesktopContext& context);
// Activates the client when this application is in front; waits up to 8 × 0.04 s. True when the
// client is active at the end and the token was not cancelled.
QCoro::Task<bool> activate(FeishuDesktopContext context, RunningApplication application, CancellationToken token);
// The client's application element with its web tree exposed (asking for it when no web area is
// focused, up to 12 × 0.2 s); none when untrusted, not the client, gone, not active or cancelled.
QCoro::Task<std::optional<AXElement>> accessibleApp(FeishuDesktopContext context, RunningApplication application,
                                                    CancellationToken token);

std::optional<AXElement> webArea(const AXElement& application);
std::optional<AXElement> standardWindow(const AXElement& application);
QStringList classList(const AXElement& element);
std::optional<MessageDirection> directionFromClasses(const QStringList& classes);
std::optional<MessageDirection> messageDirection(const AXElement& message, const AXElement& row);
std::optional<QString> chatName(const AXElement& container, double deadlineSeconds);
bool isChatEditor(const AXElement& element);
std::optional<AXElement> focusedChatComposer(const AXElement& application);
bool isPaneComposer(const AXElement& element, const AXElement& content, const AXElement& container);
std::optional<AXElement> composerForRow(const AXElement& row, const AXElement& container);
// Whether the composer shows only its placeholder, given its "AXValue" as the caller read it.
bool composerIsEmpty(const AXElement& composer, const QString& value);
// false: plain Enter sends; true: Command+Enter sends; none: the hint does not say.
std::optional<bool> sendsWithCommandEnter(const QStringList& hintClasses, const QString& hintText);
QString childValuesText(const AXElement& element);
bool hasMarkedText(const AXElement& element);
std::optional<QRectF> selectionBounds(const AXElement& webArea);
std::optional<AXElement> messageRowAt(const AXElement& application, const QRectF& rect);
QList<AXElement> visibleMessageRows(const AXElement& content);
bool isSenderNameClassList(const QStringList& classes);

// Walks: the element, then its parents, at most `limit` elements in all.
// The first element at or above `element` whose class list holds `className`.
std::optional<AXElement> nearestWithClass(const AXElement& element, const QString& className,
                                          int limit = kAncestorWalkLimit);
// Whether the walk from `element` meets `target`.
bool walkReaches(const AXElement& element, const AXElement& target, int limit = kAncestorWalkLimit);

// Bounded subtree searches: depth first in document order below `root` (not the root itself), at
// most 180 elements examined before the deadline; message lists and rows are not entered unless they
// match. Running out of elements or time gives the empty list, never a partial one.
QList<AXElement> chatNameElements(const AXElement& root, double deadlineSeconds);
QList<AXElement> paneComposers(const AXElement& root, double deadlineSeconds, const AXElement& content,
                               const AXElement& container);
QList<AXElement> editorComposers(const AXElement& root, double deadlineSeconds);
QList<AXElement> elementsWithClass(const AXElement& root, double deadlineSeconds, const QString& className);
QList<AXElement> messageTextElements(const AXElement& root, double deadlineSeconds);
QList<AXElement> staticTexts(const AXElement& root, double deadlineSeconds);
QList<AXElement> senderNameElements(const AXElement& root, double deadlineSeconds);

} // namespace FeishuDesktopQuickReply

} // namespace wexora
