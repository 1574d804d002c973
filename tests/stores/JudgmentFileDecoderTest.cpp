#include "stores/JudgmentFileDecoder.h"

#include <gtest/gtest.h>

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <map>

using namespace Qt::StringLiterals;

namespace wexora {
namespace {

using Decoded = std::map<QString, StoredJudgment>;

// The general strict decoder: a JSON tree, then each entry through StoredJudgment::fromJson.
std::optional<Decoded> generalDecode(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    Decoded out;
    const QJsonObject object = document.object();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (!it.value().isObject())
            return std::nullopt;
        auto judgment = StoredJudgment::fromJson(it.value().toObject());
        if (!judgment)
            return std::nullopt;
        out[it.key()] = *judgment;
    }
    return out;
}

std::optional<Decoded> fastDecode(const QByteArray& json)
{
    auto entries = decodeCanonicalJudgmentFile(json);
    if (!entries)
        return std::nullopt;
    return Decoded(entries->begin(), entries->end());
}

StoredJudgment sample(int i)
{
    StoredJudgment j;
    j.thorny = i % 2 == 0;
    j.tags = {ToneTag::impatient, ToneTag::highUrgency};
    j.fragments = {u"你可真行"_s, u"！！"_s};
    j.light = u"请今天下班前改好，\"引号\" \\ 斜杠\n换行\t制表 😀"_s;
    if (i % 3 == 0)
        j.mid = u"麻烦今天改一下。"_s;
    j.points = {u"今天改好"_s};
    j.at = QDateTime(QDate(2026, 12, 1 + i % 28), QTime(23, 59, 59), Qt::UTC);
    return j;
}

TEST(JudgmentFileDecoder, ReadsWhatTheStoreWritesExactlyAsTheGeneralDecoder)
{
    QJsonObject object;
    for (int i = 0; i < 50; ++i)
        object.insert(QString::number(i) + u"键"_s, sample(i).toJson());
    const QByteArray json = QJsonDocument(object).toJson(QJsonDocument::Compact);
    const auto fast = fastDecode(json);
    ASSERT_TRUE(fast) << "the store's own output must take the direct path";
    EXPECT_EQ(*fast, *generalDecode(json));
    EXPECT_EQ(fast->size(), 50u);
    EXPECT_EQ(fast->at(u"0键"_s), sample(0));
}

// Each document is either read the same way by both decoders or left to the general one.
TEST(JudgmentFileDecoder, NeverDisagreesWithTheGeneralDecoder)
{
    const char* const documents[] = {
        R"({})",
        R"( { } )",
        R"({"k":{"thorny":true,"tags":[],"fragments":[],"points":[],"at":"2026-01-02T03:04:05Z"}})",
        R"({"k":{"thorny":false,"tags":["urging"],"fragments":["a\u00e9\/b"],"points":["\ud83d\ude00"],"light":"x","mid":"y","at":"2026-01-02T03:04:05Z"}})",
        // Lone surrogate escape, null optionals, unknown key, numbers: the general decoder decides.
        R"({"k":{"thorny":true,"tags":[],"fragments":["\ud83d"],"points":[],"at":"2026-01-02T03:04:05Z"}})",
        R"({"k":{"thorny":true,"tags":[],"fragments":[],"points":[],"light":null,"at":"2026-01-02T03:04:05Z"}})",
        R"({"k":{"thorny":true,"tags":[],"fragments":[],"points":[],"extra":1,"at":"2026-01-02T03:04:05Z"}})",
        R"({"k":{"thorny":1,"tags":[],"fragments":[],"points":[],"at":"2026-01-02T03:04:05Z"}})",
        // Dates: fractions, offsets, 24:00, impossible days, local times.
        R"({"k":{"thorny":true,"tags":[],"fragments":[],"points":[],"at":"2026-01-02T03:04:05.250Z"}})",
        R"({"k":{"thorny":true,"tags":[],"fragments":[],"points":[],"at":"2026-01-02T03:04:05+08:00"}})",
        R"({"k":{"thorny":true,"tags":[],"fragments":[],"points":[],"at":"2026-01-02T24:00:00Z"}})",
        R"({"k":{"thorny":true,"tags":[],"fragments":[],"points":[],"at":"2026-02-30T03:04:05Z"}})",
        R"({"k":{"thorny":true,"tags":[],"fragments":[],"points":[],"at":"2026-01-02T03:04:05"}})",
        // Missing keys, unknown tags, repeated keys.
        R"({"k":{"thorny":true,"tags":[],"fragments":[],"at":"2026-01-02T03:04:05Z"}})",
        R"({"k":{"thorny":true,"tags":["angry"],"fragments":[],"points":[],"at":"2026-01-02T03:04:05Z"}})",
        R"({"k":{"thorny":true,"thorny":false,"tags":[],"fragments":[],"points":[],"at":"2026-01-02T03:04:05Z"}})",
        R"({"k":{"thorny":true,"tags":[],"fragments":[],"points":[],"at":"2026-01-02T03:04:05Z"},"k":{"thorny":false,"tags":[],"fragments":[],"points":[],"at":"2026-01-02T03:04:05Z"}})",
        // Broken syntax and trailing bytes.
        R"({"k":{"thorny":true,"tags":[],"fragments":[],"points":[],"at":"2026-01-02T03:04:05Z"})",
        R"({"k":{"thorny":true,"tags":[],"fragments":[],"points":[],"at":"2026-01-02T03:04:05Z"}} x)",
        R"({"k":{"thorny":true,"tags":[],"fragments":["a],"points":[],"at":"2026-01-02T03:04:05Z"}})",
        R"({"k":{"thorny":true,"tags":[],"fragments":["\q"],"points":[],"at":"2026-01-02T03:04:05Z"}})",
        R"([])",
        R"()",
    };
    for (const char* document : documents) {
        const QByteArray json(document);
        const auto fast = fastDecode(json);
        if (fast) {
            EXPECT_EQ(fast, generalDecode(json)) << document;
        }
    }
    // A raw control character and invalid UTF-8 never pass the direct path.
    EXPECT_FALSE(fastDecode(QByteArray("{\"k\":{\"thorny\":true,\"tags\":[],\"fragments\":[\"a\x01\"],\"points\":[],"
                                       "\"at\":\"2026-01-02T03:04:05Z\"}}")));
    EXPECT_FALSE(fastDecode(QByteArray("{\"k\":{\"thorny\":true,\"tags\":[],\"fragments\":[\"\xff\xfe\"],\"points\":[],"
                                       "\"at\":\"2026-01-02T03:04:05Z\"}}")));
    // The documents the direct path must accept, so the fast case really is the common one.
    EXPECT_TRUE(fastDecode(QByteArray(documents[0])));
    EXPECT_TRUE(fastDecode(QByteArray(documents[3])));
    EXPECT_FALSE(fastDecode(QByteArray(documents[5])));
}

} // namespace
} // namespace wexora
