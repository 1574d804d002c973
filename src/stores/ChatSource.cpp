#include "stores/ChatSource.h"

#include "engine/EnumNames.h"

namespace wexora {

namespace {
constexpr std::array<std::u16string_view, 3> kNames{u"feishu", u"wecom", u"dingtalk"};
} // namespace

QString toString(ChatSource value)
{
    return enumName(kNames, value);
}

std::optional<ChatSource> chatSourceFromString(QStringView text)
{
    return enumFromName<ChatSource>(kNames, text);
}

} // namespace wexora
