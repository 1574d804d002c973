#pragma once

#include <QtCore/QHashFunctions>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include <array>
#include <optional>

namespace wexora {

// Why a rewrite was rejected; the name is also the correction sent back to the model. Stored and sent by case name.
enum class FaithfulnessFailure {
    lostNumber,
    lostDeadline,
    lostMention,
    lostNegation,
    lostObligation,
    residualThorns,
    addedCriticism,
    brokenSentence,
    noRewrite
};

inline constexpr std::array<FaithfulnessFailure, 9> allFaithfulnessFailures{
    FaithfulnessFailure::lostNumber,     FaithfulnessFailure::lostDeadline,   FaithfulnessFailure::lostMention,
    FaithfulnessFailure::lostNegation,   FaithfulnessFailure::lostObligation, FaithfulnessFailure::residualThorns,
    FaithfulnessFailure::addedCriticism, FaithfulnessFailure::brokenSentence, FaithfulnessFailure::noRewrite};

QString toString(FaithfulnessFailure value);
// Exactly the case names; anything else is none.
std::optional<FaithfulnessFailure> faithfulnessFailureFromString(QStringView text);

inline size_t qHash(FaithfulnessFailure value, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(value), seed);
}

} // namespace wexora
