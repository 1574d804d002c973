#pragma once

// Readable gtest output for the backend's result types.

#include "backend/BackendError.h"
#include "backend/BackendResponse.h"
#include "backend/MomentServiceError.h"

#include <ostream>

namespace wexora {

inline void PrintTo(const BackendError& error, std::ostream* os)
{
    *os << toString(error).toStdString();
}

inline void PrintTo(const BackendResponse& response, std::ostream* os)
{
    *os << "(" << response.status << ", " << response.body.toStdString() << ")";
}

inline void PrintTo(MomentServiceError error, std::ostream* os)
{
    *os << toString(error).toStdString();
}

} // namespace wexora
