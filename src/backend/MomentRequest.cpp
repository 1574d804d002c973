#include "backend/MomentRequest.h"

#include "engine/EnumNames.h"

namespace wexora {

namespace {
constexpr std::array<std::u16string_view, 3> kPurposeNames{u"quick", u"intent", u"adjust"};
} // namespace

QString toString(MomentRequest::Purpose value)
{
    return enumName(kPurposeNames, value);
}

std::optional<MomentRequest::Purpose> momentPurposeFromString(QStringView text)
{
    return enumFromName<MomentRequest::Purpose>(kPurposeNames, text);
}

} // namespace wexora
