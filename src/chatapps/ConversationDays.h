#pragma once

#include "chatapps/ContextLine.h"

#include <QtCore/QList>
#include <QtCore/QStringList>

#include <optional>

namespace wexora {

// Day labels of chat lines. They live with chat reading, where the labels are read, and serve the
// counter panel's conversation memory as well.

// A day label from the time text a client shows ("昨天 下午3:05" → "昨天", "12:30" → "今天"); none
// when the text names no day.
std::optional<QString> normalizedDay(const std::optional<QString>& raw);
// Lines without a day take the label of the nearest earlier line that has one.
void fillDaysForward(QList<ContextLine>& lines);
// The lines before `target` rendered for a counter context ("speaker：text", with day separators),
// at most limit - 1 of them.
QStringList earlierLines(const ContextLine& target, const QList<ContextLine>& before, int limit);

} // namespace wexora
