#include "chatapps/FeishuAuthState.h"

#include "engine/EnumNames.h"

namespace wexora {

namespace {
constexpr std::array<std::u16string_view, 4> kNames{u"needsLogin", u"messengerReady", u"conversationOpen", u"unknown"};
} // namespace

QString toString(FeishuAuthState value)
{
    return enumName(kNames, value);
}

std::optional<FeishuAuthState> feishuAuthStateFromString(QStringView text)
{
    return enumFromName<FeishuAuthState>(kNames, text);
}

bool isReady(FeishuAuthState value)
{
    return value == FeishuAuthState::messengerReady || value == FeishuAuthState::conversationOpen;
}

} // namespace wexora
