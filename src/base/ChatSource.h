#pragma once

#include "base/EnumNames.h"

namespace wexora {

// The chat client a chat, message, setting or log event belongs to. Stored by its string value, which is
// also the platform text of log events.
enum class ChatSource { feishu, wecom, dingtalk };

constexpr std::u16string_view caseName(ChatSource value)
{
    switch (value) {
    case ChatSource::feishu:
        return u"feishu";
    case ChatSource::wecom:
        return u"wecom";
    case ChatSource::dingtalk:
        return u"dingtalk";
    }
    return {};
}

} // namespace wexora
