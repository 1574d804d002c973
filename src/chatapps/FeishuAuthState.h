#pragma once

#include "base/EnumNames.h"

namespace wexora {

// The sign-in state of the Feishu web client's page, told from its address and the page hints.
enum class FeishuAuthState { needsLogin, messengerReady, conversationOpen, unknown };

constexpr std::u16string_view caseName(FeishuAuthState value)
{
    switch (value) {
    case FeishuAuthState::needsLogin:
        return u"needsLogin";
    case FeishuAuthState::messengerReady:
        return u"messengerReady";
    case FeishuAuthState::conversationOpen:
        return u"conversationOpen";
    case FeishuAuthState::unknown:
        return u"unknown";
    }
    return {};
}

// Signed in with the feed or a conversation on screen.
bool isReady(FeishuAuthState value);

} // namespace wexora
