#pragma once

#include "base/EnumNames.h"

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

constexpr std::u16string_view caseName(FaithfulnessFailure value)
{
    switch (value) {
    case FaithfulnessFailure::lostNumber:
        return u"lostNumber";
    case FaithfulnessFailure::lostDeadline:
        return u"lostDeadline";
    case FaithfulnessFailure::lostMention:
        return u"lostMention";
    case FaithfulnessFailure::lostNegation:
        return u"lostNegation";
    case FaithfulnessFailure::lostObligation:
        return u"lostObligation";
    case FaithfulnessFailure::residualThorns:
        return u"residualThorns";
    case FaithfulnessFailure::addedCriticism:
        return u"addedCriticism";
    case FaithfulnessFailure::brokenSentence:
        return u"brokenSentence";
    case FaithfulnessFailure::noRewrite:
        return u"noRewrite";
    }
    return {};
}

} // namespace wexora
