#pragma once

#include "chatapps/FeishuDesktopContext.h"
#include "chatapps/FeishuDesktopSelection.h"
#include "platform/CancellationToken.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace wexora::FeishuDesktopQuickReply {

// Putting text into the client's composer. The text always goes through the pasteboard (copied
// first and put back afterwards unless somebody else wrote to it meanwhile), never typed key by key.
// A result of none means placed and read back; a text is the refusal to show unchanged.

// The composer's text by the one rule every capture and check uses: the placeholder shape reads as
// empty; otherwise zero-width spaces are dropped and line breaks trimmed at the ends. None when the
// composer is unreadable (no value, nothing left, or an embedded object).
std::optional<QString> normalizedComposerText(const AXElement& composer);
// The same rule for a value the caller already read.
std::optional<QString> normalizedComposerValue(const AXElement& composer, const QString& value);
// Drops zero-width spaces and trims line breaks (LF, VT, FF, CR, NEL, U+2028, U+2029) at both ends.
QString strippedComposerText(const QString& text);

QCoro::Task<std::optional<QString>> putBack(FeishuDesktopContext context, QString text, AXElement app, QString expected,
                                            Selection selection, CancellationToken token = {});
QCoro::Task<std::optional<QString>> quickReplyPutBack(FeishuDesktopContext context, QString text,
                                                      RunningApplication running, Selection selection, AXElement app,
                                                      CancellationToken token = {});
QCoro::Task<std::optional<QString>> writeComposer(FeishuDesktopContext context, QString text, AXElement composer,
                                                  AXElement app, Selection selection, QString expected,
                                                  CancellationToken token);
// Reads the composer until it holds the text, for up to `patience`.
QCoro::Task<std::optional<QString>> verifyComposerText(QString text, AXElement composer, CancellationToken token,
                                                       std::chrono::milliseconds patience);
bool selectionCoversDraft(const AXElement& composer, const QString& expected);

} // namespace wexora::FeishuDesktopQuickReply
