#pragma once

#include "base/EnumNames.h"

namespace wexora {

// Failures of the moment service; the workspace shows a fixed text for each.
enum class MomentServiceError { unauthorized, unavailable, timeout, badResponse, tooLong };

constexpr std::u16string_view caseName(MomentServiceError value)
{
    switch (value) {
    case MomentServiceError::unauthorized:
        return u"unauthorized";
    case MomentServiceError::unavailable:
        return u"unavailable";
    case MomentServiceError::timeout:
        return u"timeout";
    case MomentServiceError::badResponse:
        return u"badResponse";
    case MomentServiceError::tooLong:
        return u"tooLong";
    }
    return {};
}

} // namespace wexora
