#pragma once

#include "engine/CounterContext.h"
#include "engine/CounterStyle.h"
#include "overlay/NativeIMApp.h"

#include <QtCore/QRectF>
#include <QtCore/QString>

#include <optional>

namespace wexora {

// The counter panel's plain rules: where it goes, how wide it is, what its texts say. Frames are screen frames
// with y growing upwards unless a name says accessibility.

inline constexpr double kCounterPanelGap = 8;
inline constexpr double kCounterPanelMinimumWidth = 600;
inline constexpr double kCounterAnchorMinimumWidth = 80;

// Just above the composer, centred on it; below it when it does not fit above but fits below; then clamped
// into the visible frame (the top and left edges win when the panel is larger than it).
QRectF counterPanelFrame(const QRectF& anchor, double width, double height, const QRectF& visible);
// The composer's width less 32, at least 600, at most the visible width.
double counterPanelWidth(double anchorWidth, double visibleWidth);
// Where a composer whose frame cannot be read probably is, from its window's accessibility frame.
QRectF estimatedComposerFrame(const QRectF& axWindow);

// The fill button's title: writing, then placeholders left, then red lines, then the plain title.
QString counterFillTitle(bool isWriting, const QString& text);
// The text after applying what was typed for a placeholder; none when nothing happens and the entry stays
// (a blank entry). An entry of only newlines and blanks is applied and leaves the text as it was.
std::optional<QString> applyPlaceholderEntry(const QString& text, const QString& name, const QString& entry);
// "钉钉", "企业微信", "飞书" or "IM".
QString counterAppName(bool feishuInput, std::optional<NativeIMApp> app);
QString counterStyleLabel(CounterStyle style);
// The header's line about the message answered; none without a context.
std::optional<QString> counterContextLine(const std::optional<CounterContext>& context);
// Without zero-width spaces, whitespace and newlines trimmed.
QString normalizedComposerDraft(const QString& text);

} // namespace wexora
