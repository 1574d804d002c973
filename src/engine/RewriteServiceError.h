#pragma once

#include <QtCore/QHashFunctions>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include <array>
#include <optional>

namespace wexora {

// Failures of a rewrite service; the only errors that cross the service seam. Stored and sent by case name.
enum class RewriteServiceError { unavailable, timeout, unauthorized, modelRejected, badResponse };

inline constexpr std::array<RewriteServiceError, 5> allRewriteServiceErrors{
    RewriteServiceError::unavailable, RewriteServiceError::timeout, RewriteServiceError::unauthorized,
    RewriteServiceError::modelRejected, RewriteServiceError::badResponse};

QString toString(RewriteServiceError value);
// Exactly the case names; anything else is none.
std::optional<RewriteServiceError> rewriteServiceErrorFromString(QStringView text);

inline size_t qHash(RewriteServiceError value, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(value), seed);
}

} // namespace wexora
