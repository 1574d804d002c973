#include "engine/RewriteServiceError.h"

#include "engine/EnumNames.h"

namespace wexora {

namespace {
constexpr std::array<std::u16string_view, 5> kNames{u"unavailable", u"timeout", u"unauthorized", u"modelRejected",
                                                    u"badResponse"};
} // namespace

QString toString(RewriteServiceError value)
{
    return enumName(kNames, value);
}

std::optional<RewriteServiceError> rewriteServiceErrorFromString(QStringView text)
{
    return enumFromName<RewriteServiceError>(kNames, text);
}

} // namespace wexora
