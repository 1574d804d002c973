#pragma once

// Rules over the rows and blocks the transport script returns.

#include "engine/FeishuRichContent.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

namespace wexora {

// Feed cards, date dividers and welcome rows that slipped into the message rows.
bool isNonMessageRowClass(const std::optional<QString>& className);
// The image blocks ("img", case-sensitive) in reading order.
QList<FeishuRichBlock> imageBlocks(const FeishuRichContent& content);

} // namespace wexora
