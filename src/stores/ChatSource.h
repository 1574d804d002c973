#pragma once

#include <QtCore/QHashFunctions>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include <array>
#include <optional>

namespace wexora {

// The chat client a chat, message, setting or log event belongs to. Stored by its string value, which is
// also the platform text of log events.
enum class ChatSource { feishu, wecom, dingtalk };

inline constexpr std::array<ChatSource, 3> allChatSources{ChatSource::feishu, ChatSource::wecom, ChatSource::dingtalk};

QString toString(ChatSource value);
// Exactly "feishu", "wecom" or "dingtalk"; anything else is none.
std::optional<ChatSource> chatSourceFromString(QStringView text);

inline size_t qHash(ChatSource value, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(value), seed);
}

} // namespace wexora
