#pragma once

// Every gtest printer of the application's types, in one place. The test sources all see this header (it
// is part of their precompiled header), so a type prints the same way in every file of an executable: two
// files printing one type differently would break the one-definition rule.

#include "backend/BackendError.h"
#include "backend/BackendResponse.h"
#include "backend/MomentDraft.h"
#include "base/EnumNames.h"
#include "engine/ShieldedMessage.h"
#include "engine/Thorn.h"

#include <ostream>

namespace wexora {

// Enumerations kept by case name print that name (taken by reference: more constrained than gtest's own).
template <NamedEnum Enum>
void PrintTo(const Enum& value, std::ostream* os)
{
    *os << toString(value).toStdString();
}

inline void PrintTo(const Thorn& thorn, std::ostream* os)
{
    *os << toString(thorn.kind).toStdString() << " \"" << thorn.fragment.toStdString() << '"';
}

inline void PrintTo(const ShieldedMessage::Outcome& outcome, std::ostream* os)
{
    *os << outcome.describe().toStdString();
}

inline void PrintTo(const BackendError& error, std::ostream* os)
{
    *os << toString(error).toStdString();
}

inline void PrintTo(const BackendResponse& response, std::ostream* os)
{
    *os << "(" << response.status << ", " << response.body.toStdString() << ")";
}

inline void PrintTo(const MomentDraft& draft, std::ostream* os)
{
    *os << "{" << draft.text.toStdString() << ", " << draft.alternative.value_or(QStringLiteral("<none>")).toStdString()
        << "}";
}

} // namespace wexora
