#pragma once

#include <QtCore/QHashFunctions>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include <optional>

namespace wexora {

// The sign-in state of the Feishu web client's page, told from its address and the page hints.
enum class FeishuAuthState { needsLogin, messengerReady, conversationOpen, unknown };

QString toString(FeishuAuthState value);
// Exactly one of the four raw values; anything else is none.
std::optional<FeishuAuthState> feishuAuthStateFromString(QStringView text);
// Signed in with the feed or a conversation on screen.
bool isReady(FeishuAuthState value);

inline size_t qHash(FeishuAuthState value, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(value), seed);
}

} // namespace wexora
