#include "stores/JudgmentFileDecoder.h"

#include <gtest/gtest.h>

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <iterator>
#include <map>
#include <random>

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

// U+FEFF in a string: the general decoder drops it first in a string without escapes and keeps it after
// an escape. Wherever it stands (a value, an entry key, a field name), the direct path must not differ.
TEST(JudgmentFileDecoder, NeverDisagreesOnAByteOrderMarkInsideStrings)
{
    const QByteArray bom("\xef\xbb\xbf");
    const auto entry = [](const QByteArray& key, const QByteArray& fragment, const QByteArray& field) {
        return "{\"" + key + "\":{\"thorny\":true,\"tags\":[],\"fragments\":[\"" + fragment + "\"],\"points\":[],\"" +
               field + "\":\"m\",\"at\":\"2026-01-02T03:04:05Z\"}}";
    };
    const QByteArray documents[] = {
        entry("k", bom + "a", "mid"),          // first in a string
        entry("k", "a" + bom, "mid"),          // last in a string
        entry("k", bom + "a\\n", "mid"),       // first in a string with an escape
        entry("k", "a\\n" + bom + "b", "mid"), // first after an escape
        entry(bom + "k", "a", "mid"),          // first in an entry key
        entry("k\\u00e9" + bom, "a", "mid"),   // after an escape in an entry key
        entry("k", "a", bom + "mid"),          // a field name that is not "mid"
    };
    for (const QByteArray& json : documents) {
        const auto fast = fastDecode(json);
        if (fast) {
            EXPECT_EQ(fast, generalDecode(json)) << json.toHex(' ').constData();
        }
        // The same document without the mark is the ordinary case and stays on the direct path.
        QByteArray plain = json;
        EXPECT_TRUE(fastDecode(plain.replace(bom, QByteArray()))) << plain.constData();
    }
}

// Mutations of a file as the store writes it (bytes dropped, replaced or inserted, tokens and awkward
// characters spliced in), with a fixed seed: whatever the direct path accepts, it reads exactly as the
// general decoder does.
TEST(JudgmentFileDecoder, AgreesWithTheGeneralDecoderOnMutatedFiles)
{
    QJsonObject object;
    for (int i = 0; i < 3; ++i)
        object.insert(u"键\\"_s + QString::number(i), sample(i).toJson());
    const QByteArray base = QJsonDocument(object).toJson(QJsonDocument::Compact);
    ASSERT_TRUE(fastDecode(base));

    const QByteArray tokens[] = {
        "\\",
        "\"",
        "\\u",
        "\\ud800",
        "\\udc00",
        "\\ufeff",
        "\\u0000",
        "\\/",
        "{",
        "}",
        "[",
        "]",
        ",",
        ":",
        " ",
        "\t",
        "\n",
        "null",
        "true",
        "false",
        "0",
        "Z",
        "T",
        "24",
        "60",
        "+08:00",
        ".5",
        "\xef\xbb\xbf",
        "\xef\xbf\xbf",
        "\xed\xa0\x80",
        "\xc0\xaf",
        "\xf0\x9f\x98\x80",
        "\xc3",
        "\xff",
        QByteArray(1, '\0'),
        "\x01",
        "light",
        "mid",
        "\"mid\":null,",
        "\"at\":\"2026-01-02T03:04:05Z\",",
    };
    std::mt19937 random(20260102);
    const auto below = [&](qsizetype n) { return static_cast<qsizetype>(random() % static_cast<quint32>(n)); };
    int accepted = 0;
    for (int round = 0; round < 20000; ++round) {
        QByteArray json = base;
        for (int edits = 1 + int(below(3)); edits > 0; --edits) {
            const qsizetype at = below(json.size() + 1);
            switch (below(3)) {
            case 0:
                json.remove(at, 1 + below(3));
                break;
            case 1:
                json.insert(at, tokens[below(std::size(tokens))]);
                break;
            default:
                if (at < json.size())
                    json[at] = static_cast<char>(random());
                break;
            }
        }
        const auto fast = fastDecode(json);
        if (!fast)
            continue;
        ++accepted;
        ASSERT_EQ(fast, generalDecode(json)) << json.toHex(' ').constData();
    }
    EXPECT_GT(accepted, 500); // the mutations really exercise the direct path
}

} // namespace
} // namespace wexora
