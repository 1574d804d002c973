#pragma once

#include "base/EnumNames.h"

namespace wexora {

// Failures of a rewrite service; the only errors that cross the service seam. Stored and sent by case name.
enum class RewriteServiceError { unavailable, timeout, unauthorized, modelRejected, badResponse };

constexpr std::u16string_view caseName(RewriteServiceError value)
{
    switch (value) {
    case RewriteServiceError::unavailable:
        return u"unavailable";
    case RewriteServiceError::timeout:
        return u"timeout";
    case RewriteServiceError::unauthorized:
        return u"unauthorized";
    case RewriteServiceError::modelRejected:
        return u"modelRejected";
    case RewriteServiceError::badResponse:
        return u"badResponse";
    }
    return {};
}

} // namespace wexora
