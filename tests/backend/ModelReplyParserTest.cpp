#include "backend/ModelReplyParser.h"
#include "backend/ModelPayloads.h"

#include <gtest/gtest.h>

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <chrono>

using namespace Qt::StringLiterals;

namespace wexora {
namespace {

namespace P = LLMResponseParser;

// ---- cutting the object out of the reply ----

struct CutCase {
    const char* name;
    QString content;
    std::optional<QByteArray> expected;
};

TEST(ModelReplyParser, ExtractJSONTakesFirstOpeningToLastClosingBrace)
{
    const CutCase cases[] = {
        {"prose and fences around", u"好的：\n```json\n{\"thorny\":false}\n```\n"_s, QByteArray(R"({"thorny":false})")},
        {"no brace at all", u"我无法判断。"_s, std::nullopt},
        {"empty content", QString(), std::nullopt},
        {"only an opening brace", u"{\"thorny\": true"_s, std::nullopt},
        {"closing brace before the opening one", u"} 然后 {"_s, std::nullopt},
        {"two objects are kept together", u"{\"a\":1} 和 {\"b\":2}"_s, QByteArray(R"({"a":1} 和 {"b":2})")},
        {"brace in trailing prose widens the cut", u"{\"a\":1} 注意 }"_s, QByteArray(R"({"a":1} 注意 })")},
        {"non-ASCII inside comes out as UTF-8", u"x{\"t\":\"好\"}y"_s, QByteArray("{\"t\":\"\xE5\xA5\xBD\"}")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(P::extractJSON(c.content), c.expected) << c.name;
}

// ---- verdicts ----

struct VerdictCase {
    const char* name;
    QString content;
    std::optional<LLMVerdict> expected; // none: unusable with `reason`
    const char* reason;
};

LLMVerdict clean()
{
    return {};
}

LLMVerdict thornyWith(std::optional<QString> light, std::optional<QString> mid)
{
    LLMVerdict verdict;
    verdict.thorny = true;
    verdict.light = std::move(light);
    verdict.mid = std::move(mid);
    return verdict;
}

TEST(ModelReplyParser, VerdictTable)
{
    LLMVerdict tagged = thornyWith(u"请尽快处理"_s, std::nullopt);
    tagged.tags = {ToneTag::impatient, ToneTag::urging, ToneTag::impatient};

    LLMVerdict pointed = clean();
    pointed.points = {u"a"_s};

    LLMVerdict fragmentsKept = thornyWith(std::nullopt, u"中"_s);
    fragmentsKept.fragments = {u" 你怎么又 "_s, QString()};

    LLMVerdict full = thornyWith(u"轻"_s, u"中"_s);
    full.tags = {ToneTag::sarcastic};
    full.fragments = {u"呵呵"_s};
    full.points = {u"周五前交"_s};

    const VerdictCase cases[] = {
        {"clean verdict inside prose and a code fence", u"这是结果：\n```json\n{\"thorny\": false}\n```"_s, clean(),
         ""},
        {"full verdict, unknown keys ignored",
         uR"({"thorny":true,"tags":["sarcastic"],"fragments":["呵呵"],"light":"轻","mid":"中","points":["周五前交"],"model":"x","score":0.9})"_s,
         full, ""},
        {"unknown tag names dropped, order and repeats kept",
         uR"({"thorny":true,"tags":["impatient","angry","urging","impatient","Urging"],"light":"请尽快处理"})"_s,
         tagged, ""},
        {"points trimmed, blank points dropped", uR"({"thorny":false,"points":[" a ",""," \n "]})"_s, pointed, ""},
        {"fragments are not trimmed", uR"({"thorny":true,"fragments":[" 你怎么又 ",""],"mid":"中"})"_s, fragmentsKept,
         ""},
        {"rewrites trimmed of every kind of white space",
         u"{\"thorny\":true,\"light\":\"\u3000 轻 \\n\",\"mid\":\"\\t中\\r\\n\"}"_s, thornyWith(u"轻"_s, u"中"_s), ""},
        {"only mid", uR"({"thorny":true,"mid":" 中 "})"_s, thornyWith(std::nullopt, u"中"_s), ""},
        {"null counts as absent",
         uR"({"thorny":false,"tags":null,"fragments":null,"light":null,"mid":null,"points":null})"_s, clean(), ""},
        {"a clean verdict may carry rewrites", uR"({"thorny":false,"light":"轻"})"_s,
         [] {
             LLMVerdict v;
             v.light = u"轻"_s;
             return v;
         }(),
         ""},
        {"array around the object: the cut still finds it", uR"([{"thorny":false}])"_s, clean(), ""},

        {"no brace", u"抱歉，我不能回答。"_s, std::nullopt, "noJSON"},
        {"closing brace before opening", u"} {"_s, std::nullopt, "noJSON"},
        {"truncated reply", uR"({"thorny": true, "light": "请尽快)"_s, std::nullopt, "noJSON"},
        {"empty reply", QString(), std::nullopt, "noJSON"},
        {"thorny as a string", uR"({"thorny":"true","light":"轻"})"_s, std::nullopt, "wrongShape"},
        {"thorny as a number", uR"({"thorny":1,"light":"轻"})"_s, std::nullopt, "wrongShape"},
        {"thorny missing", uR"({"light":"轻"})"_s, std::nullopt, "wrongShape"},
        {"thorny null", uR"({"thorny":null})"_s, std::nullopt, "wrongShape"},
        {"tags holding a number", uR"({"thorny":true,"tags":["urging",3],"light":"轻"})"_s, std::nullopt, "wrongShape"},
        {"tags as a string", uR"({"thorny":true,"tags":"urging","light":"轻"})"_s, std::nullopt, "wrongShape"},
        {"points holding null", uR"({"thorny":false,"points":["a",null]})"_s, std::nullopt, "wrongShape"},
        {"light as an object", uR"({"thorny":true,"light":{"text":"轻"}})"_s, std::nullopt, "wrongShape"},
        {"mid as a number", uR"({"thorny":true,"light":"轻","mid":2})"_s, std::nullopt, "wrongShape"},
        {"two objects in one reply", uR"({"thorny":false} {"thorny":true,"light":"轻"})"_s, std::nullopt, "wrongShape"},
        {"not JSON between braces", u"{thorny: yes}"_s, std::nullopt, "wrongShape"},
        {"brace in prose after the object", uR"({"thorny":false} 注：})"_s, std::nullopt, "wrongShape"},
        {"thorny with blank light and empty mid", uR"({"thorny":true,"light":"   ","mid":""})"_s, std::nullopt,
         "noRewrite"},
        {"thorny without any rewrite", uR"({"thorny":true,"tags":["urging"]})"_s, std::nullopt, "noRewrite"},
    };
    for (const auto& c : cases) {
        const auto verdict = P::parseVerdict(c.content);
        if (c.expected) {
            ASSERT_TRUE(verdict.has_value()) << c.name << ": " << P::unusableReason(c.content).toStdString();
            EXPECT_EQ(*verdict, *c.expected) << c.name;
        } else {
            ASSERT_FALSE(verdict.has_value()) << c.name;
            EXPECT_EQ(verdict.error(), RewriteServiceError::badResponse) << c.name;
            EXPECT_EQ(P::unusableReason(c.content), QString::fromLatin1(c.reason)) << c.name;
        }
    }
}

TEST(ModelReplyParser, OversizedAndHostileRepliesEndWithoutCrashing)
{
    // A long but well-formed reply is read in full.
    const QString longText = QString(200'000, u'长');
    QJsonObject object{{u"thorny"_s, true}, {u"light"_s, longText}};
    const QString big = u"前言 "_s + QString::fromUtf8(QJsonDocument(object).toJson()) + u" 后记"_s;
    const auto verdict = P::parseVerdict(big);
    ASSERT_TRUE(verdict.has_value());
    EXPECT_EQ(verdict->light, longText);

    // Nesting far deeper than any reader allows, and a sea of braces, are refused, not crashed on.
    const QString deep = QString(100'000, u'{') + QString(100'000, u'}');
    EXPECT_EQ(P::unusableReason(deep), u"wrongShape"_s);
    EXPECT_FALSE(P::parseOutgoingCheck(deep));
    EXPECT_FALSE(P::parseCounter(deep));
    EXPECT_FALSE(P::parseRant(deep));
}

// ---- outgoing checks ----

struct OutgoingCase {
    const char* name;
    QString content;
    std::optional<OutgoingCheck> expected;
};

OutgoingCheck check(OutgoingSeverity severity, std::optional<QString> suggestion = std::nullopt,
                    QList<ToneTag> tags = {}, QStringList fragments = {})
{
    return {.severity = severity,
            .tags = std::move(tags),
            .fragments = std::move(fragments),
            .suggestion = std::move(suggestion)};
}

TEST(ModelReplyParser, OutgoingCheckTable)
{
    const OutgoingCase cases[] = {
        {"none", uR"({"severity":"none"})"_s, check(OutgoingSeverity::none)},
        {"light drops the suggestion", uR"({"severity":"light","suggestion":"换个说法","tags":["urging"]})"_s,
         check(OutgoingSeverity::light, std::nullopt, {ToneTag::urging})},
        {"heavy with a suggestion, trimmed; fragments kept",
         u"```\n{\"severity\":\"heavy\",\"suggestion\":\"  请再考虑一下 \\n\",\"fragments\":[\" 滚 \"],\"tags\":[\"threatening\",\"x\"]}\n```"_s,
         check(OutgoingSeverity::heavy, u"请再考虑一下"_s, {ToneTag::threatening}, {u" 滚 "_s})},
        {"heavy without a suggestion", uR"({"severity":"heavy"})"_s, std::nullopt},
        {"heavy with a blank suggestion", uR"({"severity":"heavy","suggestion":" \n "})"_s, std::nullopt},
        {"severity with a capital letter", uR"({"severity":"Heavy","suggestion":"x"})"_s, std::nullopt},
        {"unknown severity", uR"({"severity":"medium"})"_s, std::nullopt},
        {"severity missing", uR"({"suggestion":"x"})"_s, std::nullopt},
        {"severity as a number", uR"({"severity":2})"_s, std::nullopt},
        {"suggestion of the wrong type even when not used", uR"({"severity":"none","suggestion":1})"_s, std::nullopt},
        {"tags of the wrong type", uR"({"severity":"none","tags":[true]})"_s, std::nullopt},
        {"no object", u"没有问题"_s, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(P::parseOutgoingCheck(c.content), c.expected) << c.name;
}

// ---- rants and counter replies ----

TEST(ModelReplyParser, RantTable)
{
    const std::pair<QString, std::optional<QString>> cases[] = {
        {uR"(好的 {"text":"  这周我排不开，下周一给你。\n"} 以上)"_s, u"这周我排不开，下周一给你。"_s},
        {uR"({"text":"   "})"_s, std::nullopt},
        {uR"({"text":null})"_s, std::nullopt},
        {uR"({"message":"x"})"_s, std::nullopt},
        {uR"({"text":["x"]})"_s, std::nullopt},
        {u"x"_s, std::nullopt},
    };
    for (const auto& [content, expected] : cases)
        EXPECT_EQ(P::parseRant(content), expected) << content.toStdString();
}

TEST(ModelReplyParser, CounterTable)
{
    const std::pair<QString, std::optional<CounterReply>> cases[] = {
        {uR"({"text":" 收到，周五前给你。 ","stance":"  立场：先不接  "})"_s,
         CounterReply{u"收到，周五前给你。"_s, u"  立场：先不接  "_s}},
        {uR"({"text":"收到","stance":null})"_s, CounterReply{u"收到"_s, std::nullopt}},
        {uR"({"text":"收到"})"_s, CounterReply{u"收到"_s, std::nullopt}},
        {uR"({"text":"收到","stance":5})"_s, std::nullopt},
        {uR"({"text":"\n"})"_s, std::nullopt},
        {uR"({"stance":"x"})"_s, std::nullopt},
        {uR"({"text":"a"}{"text":"b"})"_s, std::nullopt},
    };
    for (const auto& [content, expected] : cases)
        EXPECT_EQ(P::parseCounter(content), expected) << content.toStdString();
}

// ---- payloads ----

TEST(ModelPayloads, EncodePayloadIsCompactSortedAndUnescaped)
{
    EXPECT_EQ(encodePayload({{u"message"_s, u"a/b 好\"\\\n"_s}}), uR"({"message":"a/b 好\"\\\n"})"_s);
    EXPECT_EQ(encodePayload({{u"z"_s, u"1"_s}, {u"a"_s, u"2"_s}}), uR"({"a":"2","z":"1"})"_s);
    EXPECT_EQ(encodePayload({}), u"{}"_s);
}

TEST(ModelPayloads, RantPayloadJoinsIntentsIntoOneText)
{
    EXPECT_EQ(rantPayload(u"烦死了/真的"_s, RantTone::cooperative, {RantIntent::refuse, RantIntent::needResources}),
              uR"({"intents":"refuse,needResources","rant":"烦死了/真的","tone":"cooperative"})"_s);
    EXPECT_EQ(rantPayload(u"x"_s, RantTone::firm, {}), uR"({"intents":"","rant":"x","tone":"firm"})"_s);
}

TEST(ModelPayloads, CounterPayloadMixesTypesAndLeavesTheSenderOut)
{
    CounterRequest request;
    request.context = {.incoming = u"你这方案/根本不行"_s, .sender = u"王总"_s, .earlier = {u"甲：一"_s, u"乙：二"_s}};
    request.draft = QString();
    request.style = CounterStyle::antiPUA;
    request.edge = CounterEdge::firm;
    request.variant = 2;
    EXPECT_EQ(
        counterPayload(request),
        uR"({"draft":"","earlier":["甲：一","乙：二"],"edge":1,"incoming":"你这方案/根本不行","style":"antiPUA","variant":2})"_s);

    request.edge = CounterEdge::sharp;
    request.context.earlier.clear();
    const QJsonObject object = QJsonDocument::fromJson(counterPayload(request).toUtf8()).object();
    EXPECT_EQ(object.value(u"edge"_s).toInt(-1), 2);
    EXPECT_TRUE(object.value(u"earlier"_s).isArray());
    EXPECT_FALSE(object.contains(u"sender"_s));
}

} // namespace
} // namespace wexora
