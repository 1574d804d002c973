#pragma once

#include <QtCore/QString>

#include <optional>

namespace wexora {

// Chat clients decorate a conversation title with member counts, dots and dashes, and typing hints
// ("张三 (3)", "项目群·12", "张三 对方正在输入"). These rules see through the decoration.

// Whether `full` is `prefix` followed by a decoration: a separator (white space or one of "([（·・—-"),
// then only numbers and "()（）·・—- ", or a typing indicator.
bool isDecoratedTitle(const QString& prefix, const QString& full);
// The trimmed title without its decoration: the shortest prefix the rule above accepts, else the
// trimmed title.
QString normalizedConversationTitle(const QString& title);
// Whether the observed title names another conversation than the expected one; a missing or blank
// observation, or one that differs only by decoration, is no change.
bool conversationTitleChanged(const QString& expected, const std::optional<QString>& observed);

} // namespace wexora
