#include "engine/FaithfulnessFailure.h"

#include "engine/EnumNames.h"

namespace wexora {

namespace {
constexpr std::array<std::u16string_view, 9> kNames{u"lostNumber",     u"lostDeadline",   u"lostMention",
                                                    u"lostNegation",   u"lostObligation", u"residualThorns",
                                                    u"addedCriticism", u"brokenSentence", u"noRewrite"};
} // namespace

QString toString(FaithfulnessFailure value)
{
    return enumName(kNames, value);
}

std::optional<FaithfulnessFailure> faithfulnessFailureFromString(QStringView text)
{
    return enumFromName<FaithfulnessFailure>(kNames, text);
}

} // namespace wexora
