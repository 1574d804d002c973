#pragma once

#include <QtCore/QHashFunctions>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include <array>
#include <optional>

namespace wexora {

// Who wrote a chat message, as far as the chat reader can tell. Stored by case name.
enum class MessageDirection { incoming, outgoing, unknown };

inline constexpr std::array<MessageDirection, 3> allMessageDirections{
    MessageDirection::incoming, MessageDirection::outgoing, MessageDirection::unknown};

QString toString(MessageDirection value);
// Exactly the case names; anything else is none.
std::optional<MessageDirection> messageDirectionFromString(QStringView text);

inline size_t qHash(MessageDirection value, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(value), seed);
}

} // namespace wexora
