#include "engine/CounterReply.h"
#include "engine/FaithfulnessFailure.h"
#include "engine/MessageVerdict.h"
#include "engine/OutgoingCheck.h"
#include "engine/OutgoingSeverity.h"
#include "engine/RantIntent.h"
#include "engine/RantTone.h"
#include "engine/RewriteOutput.h"
#include "engine/RewriteServiceError.h"
#include "engine/SoftenLevel.h"
#include "engine/Thorn.h"
#include "engine/ToneTag.h"

#include <gtest/gtest.h>

#include <QtCore/QSet>

#include <string>
#include <vector>

using namespace wexora;

namespace {

// Every case encodes as its case name, in declaration order, and decodes from exactly that name:
// other case, padding, a prefix or the empty text give none.
template <typename Enum, size_t N, typename FromString>
void expectCaseNames(const std::array<Enum, N>& all, const std::vector<std::string>& names, FromString fromString)
{
    ASSERT_EQ(N, names.size());
    QSet<Enum> distinct;
    for (size_t i = 0; i < N; ++i) {
        const QString name = QString::fromStdString(names[i]);
        EXPECT_EQ(static_cast<size_t>(all[i]), i);
        EXPECT_EQ(toString(all[i]).toStdString(), names[i]);
        EXPECT_EQ(fromString(name), std::optional<Enum>(all[i])) << names[i];
        EXPECT_EQ(fromString(name.toUpper()), std::nullopt) << names[i];
        EXPECT_EQ(fromString(name.toLower() == name ? name.left(1).toUpper() + name.mid(1) : name.toLower()),
                  std::nullopt)
            << names[i];
        EXPECT_EQ(fromString(name + u' '), std::nullopt) << names[i];
        EXPECT_EQ(fromString(name.chopped(1)), std::nullopt) << names[i];
        distinct.insert(all[i]);
    }
    EXPECT_EQ(static_cast<size_t>(distinct.size()), N);
    EXPECT_EQ(fromString(QString()), std::nullopt);
    EXPECT_EQ(fromString(QStringLiteral("0")), std::nullopt);
}

TEST(EngineValueTypes, EnumerationsUseExactlyTheirCaseNames)
{
    expectCaseNames(allSoftenLevels, {"light", "mid", "points"}, softenLevelFromString);
    expectCaseNames(allOutgoingSeveritys, {"none", "light", "heavy"}, outgoingSeverityFromString);
    expectCaseNames(allRantTones, {"firm", "soft", "cooperative"}, rantToneFromString);
    expectCaseNames(allRantIntents, {"refuse", "delay", "object", "needResources", "clarify", "vent"},
                    rantIntentFromString);
    expectCaseNames(allRewriteServiceErrors, {"unavailable", "timeout", "unauthorized", "modelRejected", "badResponse"},
                    rewriteServiceErrorFromString);
    expectCaseNames(allToneTags,
                    {"strongDispleasure", "impatient", "urging", "sarcastic", "threatening", "highUrgency"},
                    toneTagFromString);
    expectCaseNames(allThornKinds,
                    {"insult", "impatience", "sarcasm", "threat", "harshPunctuation", "rhetorical", "judgedByModel"},
                    thornKindFromString);
    expectCaseNames(allFaithfulnessFailures,
                    {"lostNumber", "lostDeadline", "lostMention", "lostNegation", "lostObligation", "residualThorns",
                     "addedCriticism", "brokenSentence", "noRewrite"},
                    faithfulnessFailureFromString);
}

TEST(EngineValueTypes, DecodingExamples)
{
    EXPECT_EQ(outgoingSeverityFromString(u"heavy"), OutgoingSeverity::heavy);
    EXPECT_EQ(outgoingSeverityFromString(u"Heavy"), std::nullopt);
    EXPECT_EQ(outgoingSeverityFromString(u""), std::nullopt);
    EXPECT_EQ(softenLevelFromString(u"strong"), std::nullopt);
    EXPECT_EQ(faithfulnessFailureFromString(u"lostnumber"), std::nullopt);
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
    EXPECT_EQ(qHash(SoftenLevel::mid), qHash(*softenLevelFromString(u"mid")));
    EXPECT_EQ(qHash(Thorn{Thorn::Kind::insult, QStringLiteral("滚")}),
              qHash(Thorn{Thorn::Kind::insult, QStringLiteral("滚")}));
    const QSet<FaithfulnessFailure> failures{FaithfulnessFailure::lostNumber,
                                             *faithfulnessFailureFromString(u"lostNumber")};
    EXPECT_EQ(failures.size(), 1);
}

} // namespace
