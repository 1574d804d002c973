#include "engine/MessageDirection.h"

#include "engine/EnumNames.h"

namespace wexora {

namespace {
constexpr std::array<std::u16string_view, 3> kNames{u"incoming", u"outgoing", u"unknown"};
} // namespace

QString toString(MessageDirection value)
{
    return enumName(kNames, value);
}

std::optional<MessageDirection> messageDirectionFromString(QStringView text)
{
    return enumFromName<MessageDirection>(kNames, text);
}

} // namespace wexora
