#include "backend/MomentServiceError.h"

#include "engine/EnumNames.h"

namespace wexora {

namespace {
constexpr std::array<std::u16string_view, 5> kNames{u"unauthorized", u"unavailable", u"timeout", u"badResponse",
                                                    u"tooLong"};
} // namespace

QString toString(MomentServiceError value)
{
    return enumName(kNames, value);
}

std::optional<MomentServiceError> momentServiceErrorFromString(QStringView text)
{
    return enumFromName<MomentServiceError>(kNames, text);
}

} // namespace wexora
