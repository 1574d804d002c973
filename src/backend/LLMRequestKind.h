#pragma once

#include <QtCore/QHashFunctions>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include <array>
#include <optional>

namespace wexora {

// What a model call is for. Sent by case name.
enum class LLMRequestKind { judge, rant, outgoing, counter };

inline constexpr std::array<LLMRequestKind, 4> allLLMRequestKinds{LLMRequestKind::judge, LLMRequestKind::rant,
                                                                  LLMRequestKind::outgoing, LLMRequestKind::counter};

QString toString(LLMRequestKind value);
// Exactly the case names; anything else is none.
std::optional<LLMRequestKind> llmRequestKindFromString(QStringView text);

inline size_t qHash(LLMRequestKind value, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(value), seed);
}

} // namespace wexora
