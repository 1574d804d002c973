#include "chatapps/FeishuAuthState.h"

namespace wexora {

bool isReady(FeishuAuthState value)
{
    return value == FeishuAuthState::messengerReady || value == FeishuAuthState::conversationOpen;
}

} // namespace wexora
