#pragma once

#include <QtCore/QHashFunctions>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include <array>
#include <optional>

namespace wexora {

// Failures of the moment service; the workspace shows a fixed text for each.
enum class MomentServiceError { unauthorized, unavailable, timeout, badResponse, tooLong };

inline constexpr std::array<MomentServiceError, 5> allMomentServiceErrors{
    MomentServiceError::unauthorized, MomentServiceError::unavailable, MomentServiceError::timeout,
    MomentServiceError::badResponse, MomentServiceError::tooLong};

QString toString(MomentServiceError value);
// Exactly the case names; anything else is none.
std::optional<MomentServiceError> momentServiceErrorFromString(QStringView text);

inline size_t qHash(MomentServiceError value, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(value), seed);
}

} // namespace wexora
