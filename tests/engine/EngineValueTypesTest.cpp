#include "engine/CounterReply.h"
#include "engine/CounterStyle.h"
#include "engine/FaithfulnessFailure.h"
#include "engine/MessageDirection.h"
#include "engine/MessageVerdict.h"
#include "engine/OutgoingCheck.h"
#include "engine/OutgoingSeverity.h"
#include "engine/RantIntent.h"
#include "engine/RantTone.h"
#include "engine/RedLineHit.h"
#include "engine/RewriteOutput.h"
#include "engine/RewriteServiceError.h"
#include "engine/ShieldedMessage.h"
#include "engine/SoftenLevel.h"
#include "engine/StanceIntent.h"
#include "engine/Thorn.h"
#include "engine/ToneTag.h"
#include "support/CaseNames.h"

#include <gtest/gtest.h>

#include <QtCore/QSet>

#include <string>
#include <vector>

using namespace wexora;

namespace {

TEST(EngineValueTypes, EnumerationsUseExactlyTheirCaseNames)
{
    expectCaseNames(allCases<SoftenLevel>(), {"light", "mid", "points"}, fromString<SoftenLevel>);
    expectCaseNames(allCases<OutgoingSeverity>(), {"none", "light", "heavy"}, fromString<OutgoingSeverity>);
    expectCaseNames(allCases<RantTone>(), {"firm", "soft", "cooperative"}, fromString<RantTone>);
    expectCaseNames(allCases<RantIntent>(), {"refuse", "delay", "object", "needResources", "clarify", "vent"},
                    fromString<RantIntent>);
    expectCaseNames(allCases<RewriteServiceError>(),
                    {"unavailable", "timeout", "unauthorized", "modelRejected", "badResponse"},
                    fromString<RewriteServiceError>);
    expectCaseNames(allCases<ToneTag>(),
                    {"strongDispleasure", "impatient", "urging", "sarcastic", "threatening", "highUrgency"},
                    fromString<ToneTag>);
    expectCaseNames(allCases<Thorn::Kind>(),
                    {"insult", "impatience", "sarcasm", "threat", "harshPunctuation", "rhetorical", "judgedByModel"},
                    fromString<Thorn::Kind>);
    expectCaseNames(allCases<FaithfulnessFailure>(),
                    {"lostNumber", "lostDeadline", "lostMention", "lostNegation", "lostObligation", "residualThorns",
                     "addedCriticism", "brokenSentence", "noRewrite"},
                    fromString<FaithfulnessFailure>);
    expectCaseNames(allCases<MessageDirection>(), {"incoming", "outgoing", "unknown"}, fromString<MessageDirection>);
    expectCaseNames(allCases<CounterStyle>(), {"evidence", "soul", "antiPUA", "thickBlack"}, fromString<CounterStyle>);
    expectCaseNames(allCases<StanceIntent>(), {"refuse", "delay", "object", "needResources", "clarify"},
                    fromString<StanceIntent>);
    expectCaseNames(allCases<RedLineHit::Kind>(), {"personalAttack", "threat", "discrimination"},
                    fromString<RedLineHit::Kind>);
    expectCaseNames(allCases<ShieldedMessage::Outcome::Kind>(),
                    {"softened", "unsafe", "nonText", "clean", "pending", "serviceUnavailable"},
                    fromString<ShieldedMessage::Outcome::Kind>);
}

TEST(EngineValueTypes, FailuresPrintCaseNames)
{
    EXPECT_EQ(::testing::PrintToString(SoftenLevel::mid), "mid");
    EXPECT_EQ(::testing::PrintToString(QList<ToneTag>{ToneTag::urging, ToneTag::sarcastic}), "{ urging, sarcastic }");
}

TEST(EngineValueTypes, DecodingExamples)
{
    EXPECT_EQ(fromString<OutgoingSeverity>(u"heavy"), OutgoingSeverity::heavy);
    EXPECT_EQ(fromString<OutgoingSeverity>(u"Heavy"), std::nullopt);
    EXPECT_EQ(fromString<OutgoingSeverity>(u""), std::nullopt);
    EXPECT_EQ(fromString<SoftenLevel>(u"strong"), std::nullopt);
    EXPECT_EQ(fromString<FaithfulnessFailure>(u"lostnumber"), std::nullopt);
    EXPECT_EQ(toString(RantIntent::needResources), QStringLiteral("needResources"));
}

TEST(EngineValueTypes, VerdictsWithTagsInAnotherOrderDiffer)
{
    MessageVerdict a;
    a.thorny = true;
    a.tags = {ToneTag::strongDispleasure, ToneTag::urging};
    a.fragments = {QStringLiteral("破方案")};
    a.output.text = QStringLiteral("方案还需要再看看");
    MessageVerdict b = a;
    EXPECT_EQ(a, b);
    b.tags = {ToneTag::urging, ToneTag::strongDispleasure};
    EXPECT_NE(a, b);
}

TEST(EngineValueTypes, VerdictsCompareEveryField)
{
    MessageVerdict base;
    base.thorny = true;
    base.output.points = {QStringLiteral("周五前交")};

    auto changed = [&](auto change) {
        MessageVerdict other = base;
        change(other);
        return other;
    };
    EXPECT_NE(base, changed([](MessageVerdict& v) { v.thorny = false; }));
    EXPECT_NE(base, changed([](MessageVerdict& v) { v.fragments = {QStringLiteral("滚")}; }));
    EXPECT_NE(base, changed([](MessageVerdict& v) { v.output.points.append(QStringLiteral("x")); }));
    EXPECT_NE(base, changed([](MessageVerdict& v) { v.light = QString(); }));
    EXPECT_NE(base, changed([](MessageVerdict& v) { v.mid = QStringLiteral("mid"); }));
}

TEST(EngineValueTypes, RewriteOutputWithoutTextOrPoints)
{
    const RewriteOutput nothing;
    EXPECT_FALSE(nothing.text.has_value());
    EXPECT_TRUE(nothing.points.isEmpty());
    EXPECT_EQ(nothing, RewriteOutput{});
    // An absent text and an empty text are different values.
    EXPECT_NE(nothing, (RewriteOutput{QString(), {}}));
    EXPECT_NE((RewriteOutput{std::nullopt, {QStringLiteral("a"), QStringLiteral("b")}}),
              (RewriteOutput{std::nullopt, {QStringLiteral("b"), QStringLiteral("a")}}));
}

TEST(EngineValueTypes, CounterReplyEquality)
{
    EXPECT_EQ((CounterReply{QStringLiteral("好的"), std::nullopt}),
              (CounterReply{QStringLiteral("好的"), std::nullopt}));
    EXPECT_NE((CounterReply{QStringLiteral("好的"), std::nullopt}), (CounterReply{QStringLiteral("好的"), QString()}));
}

TEST(EngineValueTypes, EmptyOutgoingCheckIsBuiltOnce)
{
    const OutgoingCheck& empty = OutgoingCheck::empty();
    EXPECT_EQ(empty.severity, OutgoingSeverity::none);
    EXPECT_TRUE(empty.tags.isEmpty());
    EXPECT_TRUE(empty.fragments.isEmpty());
    EXPECT_FALSE(empty.suggestion.has_value());
    EXPECT_EQ(&empty, &OutgoingCheck::empty());
    EXPECT_EQ(empty, OutgoingCheck{});
    OutgoingCheck withSuggestion;
    withSuggestion.suggestion = QStringLiteral("麻烦再看一下");
    EXPECT_NE(empty, withSuggestion);
}

TEST(EngineValueTypes, EqualValuesHashEqually)
{
    EXPECT_EQ(qHash(SoftenLevel::mid), qHash(*fromString<SoftenLevel>(u"mid")));
    EXPECT_EQ(qHash(Thorn{Thorn::Kind::insult, QStringLiteral("滚")}),
              qHash(Thorn{Thorn::Kind::insult, QStringLiteral("滚")}));
    const QSet<FaithfulnessFailure> failures{FaithfulnessFailure::lostNumber,
                                             *fromString<FaithfulnessFailure>(u"lostNumber")};
    EXPECT_EQ(failures.size(), 1);
}

} // namespace
