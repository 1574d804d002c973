#include "engine/StoredJudgment.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>

#include <gtest/gtest.h>

namespace wexora {
namespace {

using namespace Qt::StringLiterals;

StoredJudgment sample()
{
    StoredJudgment judgment;
    judgment.thorny = true;
    judgment.tags = {ToneTag::strongDispleasure, ToneTag::highUrgency};
    judgment.fragments = {u"什么破方案"_s, u"？？"_s};
    judgment.light = u"这是什么方案？"_s;
    judgment.points = {u"重做方案"_s};
    judgment.at = QDateTime::fromString(u"2025-03-01T09:00:00Z"_s, Qt::ISODate);
    return judgment;
}

QJsonObject parse(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

TEST(StoredJudgment, JsonRoundTripAndForm)
{
    const StoredJudgment judgment = sample();
    const QJsonObject json = judgment.toJson();
    EXPECT_EQ(json.value(u"at"_s).toString(), u"2025-03-01T09:00:00Z"_s);
    EXPECT_EQ(json.value(u"tags"_s).toArray(), (QJsonArray{u"strongDispleasure"_s, u"highUrgency"_s}));
    EXPECT_FALSE(json.contains(u"mid"_s)); // absent values are left out
    EXPECT_EQ(json.keys(), (QStringList{u"at"_s, u"fragments"_s, u"light"_s, u"points"_s, u"tags"_s, u"thorny"_s}));
    EXPECT_EQ(StoredJudgment::fromJson(json), judgment);
}

TEST(StoredJudgment, TimeLosesItsFractionOfASecond)
{
    StoredJudgment judgment = sample();
    judgment.at = judgment.at.addMSecs(750);
    const auto read = StoredJudgment::fromJson(judgment.toJson());
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->at, sample().at);
}

TEST(StoredJudgment, DecodingIsStrict)
{
    struct Case {
        const char* json;
        bool decodes;
    };
    const Case cases[] = {
        {R"({"thorny":false,"tags":[],"fragments":[],"points":[],"at":"2025-03-01T09:00:00Z"})", true},
        {R"({"thorny":true,"tags":[],"fragments":[],"points":[],"light":null,"mid":"m","at":"2025-03-01T09:00:00+08:00"})",
         true},
        {R"({"tags":[],"fragments":[],"points":[],"at":"2025-03-01T09:00:00Z"})", false},
        {R"({"thorny":"yes","tags":[],"fragments":[],"points":[],"at":"2025-03-01T09:00:00Z"})", false},
        {R"({"thorny":true,"tags":["angry"],"fragments":[],"points":[],"at":"2025-03-01T09:00:00Z"})", false},
        {R"({"thorny":true,"tags":[],"fragments":[1],"points":[],"at":"2025-03-01T09:00:00Z"})", false},
        {R"({"thorny":true,"tags":[],"fragments":[],"at":"2025-03-01T09:00:00Z"})", false},
        {R"({"thorny":true,"tags":[],"fragments":[],"points":[],"light":3,"at":"2025-03-01T09:00:00Z"})", false},
        {R"({"thorny":true,"tags":[],"fragments":[],"points":[]})", false},
        {R"({"thorny":true,"tags":[],"fragments":[],"points":[],"at":"yesterday"})", false},
        {R"({"thorny":true,"tags":[],"fragments":[],"points":[],"at":"2025-03-01T09:00:00"})", false},
        {R"({"thorny":true,"tags":[],"fragments":[],"points":[],"at":1700000000})", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StoredJudgment::fromJson(parse(c.json)).has_value(), c.decodes) << c.json;

    const auto offset = StoredJudgment::fromJson(parse(cases[1].json));
    ASSERT_TRUE(offset.has_value());
    EXPECT_EQ(offset->at, QDateTime::fromString(u"2025-03-01T01:00:00Z"_s, Qt::ISODate));
    EXPECT_EQ(offset->light, std::nullopt);
    EXPECT_EQ(offset->mid, u"m"_s);
}

} // namespace
} // namespace wexora
