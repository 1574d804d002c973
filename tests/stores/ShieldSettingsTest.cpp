#include "stores/ShieldSettings.h"

#include "platform/FilePreferences.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>

#include <limits>

using namespace wexora;

namespace {

ShieldSettings decodeText(const char* json)
{
    const auto settings = ShieldSettings::decode(QByteArray(json));
    EXPECT_TRUE(settings) << json;
    return settings.value_or(ShieldSettings{});
}

QDateTime utc(int h, int m, int s = 0)
{
    return QDateTime(QDate(2025, 3, 1), QTime(h, m, s), Qt::UTC);
}

// Every field away from its default.
ShieldSettings customised()
{
    ShieldSettings s;
    s.skin = SkinID::fire;
    s.level = SoftenLevel::points;
    s.wexoraCostume = WexoraCostumeID::cny;
    s.wexoraCostumePromptedWindow = QStringLiteral("cny-2025");
    s.wexoraSpeaks = false;
    s.wexoraFloatingPetEnabled = false;
    s.autoFoldMinutes = 12;
    s.showToneTags = false;
    s.showPoints = false;
    s.coolCheck = false;
    s.defaultRantTone = RantTone::cooperative;
    s.lastCounterStyle = CounterStyle::antiPUA;
    s.undoSeconds = 9;
    s.notifyNewMessages = false;
    s.dailyReport = false;
    s.maskNames = false;
    s.launchAtLogin = false;
    s.shareAnonymized = false;
    s.onboardingDone = true;
    s.consentAt = utc(8, 0);
    s.pausedUntil = utc(10, 30);
    s.llmEnabled = true;
    s.llmModel = QStringLiteral("deepseek/chat-v3");
    s.llmConsentAt = utc(8, 5);
    s.nativeShield = false;
    s.onboardingIMs = {ChatSource::wecom, ChatSource::dingtalk};
    return s;
}

} // namespace

TEST(ShieldSettingsTest, EnumerationStrings)
{
    EXPECT_EQ(fromString<SkinID>(u"neon"), SkinID::neon);
    EXPECT_EQ(fromString<SkinID>(u"Neon"), std::nullopt);
    EXPECT_EQ(fromString<SkinID>(u"paper"), std::nullopt);
    EXPECT_EQ(toString(SkinID::glass), QStringLiteral("glass"));
    EXPECT_EQ(fromString<WexoraCostumeID>(u"cny"), WexoraCostumeID::cny);
    EXPECT_EQ(fromString<WexoraCostumeID>(u"CNY"), std::nullopt);
    EXPECT_EQ(toString(WexoraCostumeID::standard), QStringLiteral("standard"));
}

TEST(ShieldSettingsTest, DefaultsEncodeToTwentyTwoKeys)
{
    const QJsonObject json = ShieldSettings{}.toJson();
    EXPECT_EQ(json.size(), 22);
    for (const char* optional : {"wexoraCostumePromptedWindow", "consentAt", "pausedUntil", "llmConsentAt"})
        EXPECT_FALSE(json.contains(QLatin1String(optional))) << optional;
    EXPECT_EQ(json.value(QStringLiteral("llmModel")), QJsonValue(QString()));
    EXPECT_EQ(json.value(QStringLiteral("onboardingIMs")).toArray(), QJsonArray{QStringLiteral("feishu")});
    EXPECT_EQ(json.value(QStringLiteral("skin")).toString(), QStringLiteral("neon"));
    EXPECT_EQ(json.value(QStringLiteral("autoFoldMinutes")), QJsonValue(5));
    EXPECT_FALSE(ShieldSettings{}.encode().contains('\n')) << "compact";
}

// The defaults as the stored form spells them out, key by key.
TEST(ShieldSettingsTest, DefaultsAreExactlyTheDocumentedOnes)
{
    const QJsonObject expected = QJsonDocument::fromJson(R"({
        "skin":"neon","level":"mid","wexoraCostume":"standard","wexoraSpeaks":true,"wexoraFloatingPetEnabled":true,
        "autoFoldMinutes":5,"showToneTags":true,"showPoints":true,"coolCheck":true,"defaultRantTone":"firm",
        "lastCounterStyle":"soul","undoSeconds":5,"notifyNewMessages":true,"dailyReport":true,"maskNames":true,
        "launchAtLogin":true,"shareAnonymized":true,"onboardingDone":false,"llmEnabled":false,"llmModel":"",
        "nativeShield":true,"onboardingIMs":["feishu"]})")
                                     .object();
    ASSERT_EQ(expected.size(), 22);
    EXPECT_EQ(ShieldSettings{}.toJson(), expected);
    EXPECT_EQ(QJsonDocument::fromJson(ShieldSettings{}.encode()).object(), expected);
}

// Integers are 64-bit: a value beyond a double's 53 bits comes back exactly, and so does the largest one.
TEST(ShieldSettingsTest, IntegersRoundTripExactly)
{
    ShieldSettings s;
    s.autoFoldMinutes = 9007199254740993;
    s.undoSeconds = std::numeric_limits<qint64>::max();
    const auto back = ShieldSettings::decode(s.encode());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->autoFoldMinutes, 9007199254740993);
    EXPECT_EQ(back->undoSeconds, std::numeric_limits<qint64>::max());
    EXPECT_EQ(decodeText(R"({"undoSeconds":8.0})").undoSeconds, 8);
}

TEST(ShieldSettingsTest, EveryFieldRoundTripsAndDatesLoseTheirFractions)
{
    const ShieldSettings original = customised();
    const QJsonObject json = original.toJson();
    EXPECT_EQ(json.size(), 26);
    EXPECT_EQ(json.value(QStringLiteral("pausedUntil")).toString(), QStringLiteral("2025-03-01T10:30:00Z"));
    EXPECT_EQ(ShieldSettings::decode(original.encode()), original);

    ShieldSettings fractional = original;
    fractional.consentAt = utc(8, 0).addMSecs(500);
    const auto back = ShieldSettings::decode(fractional.encode());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->consentAt, utc(8, 0));
}

TEST(ShieldSettingsTest, EachKeyDecodesOnItsOwn)
{
    EXPECT_EQ(decodeText("{}"), ShieldSettings{});
    EXPECT_EQ(decodeText(R"({"skin":"paper"})"), ShieldSettings{});

    ShieldSettings expected;
    expected.level = SoftenLevel::points;
    EXPECT_EQ(decodeText(R"({"level":"points","autoFoldMinutes":"7"})"), expected);

    const struct {
        const char* json;
        std::function<bool(const ShieldSettings&)> check;
    } cases[] = {
        {R"({"onboardingIMs":["wecom","qq"]})",
         [](const auto& s) { return s.onboardingIMs == QList{ChatSource::feishu}; }},
        {R"({"onboardingIMs":[]})", [](const auto& s) { return s.onboardingIMs.isEmpty(); }},
        {R"({"onboardingIMs":"wecom"})", [](const auto& s) { return s.onboardingIMs == QList{ChatSource::feishu}; }},
        {R"({"onboardingIMs":["dingtalk","wecom"]})",
         [](const auto& s) {
             return s.onboardingIMs == QList{ChatSource::dingtalk, ChatSource::wecom};
         }},
        {R"({"pausedUntil":"2025-03-01T09:30:00.500Z"})", [](const auto& s) { return !s.pausedUntil; }},
        {R"({"pausedUntil":"2025-03-01T09:30:00Z"})", [](const auto& s) { return s.pausedUntil == utc(9, 30); }},
        {R"({"pausedUntil":"2025-03-01T17:30:00+08:00"})", [](const auto& s) { return s.pausedUntil == utc(9, 30); }},
        {R"({"pausedUntil":"2025-03-01 09:30:00"})", [](const auto& s) { return !s.pausedUntil; }},
        {R"({"pausedUntil":"2025-02-30T09:30:00Z"})", [](const auto& s) { return !s.pausedUntil; }},
        {R"({"consentAt":null,"llmConsentAt":12})", [](const auto& s) { return !s.consentAt && !s.llmConsentAt; }},
        {R"({"wexoraCostumePromptedWindow":"w1"})",
         [](const auto& s) { return s.wexoraCostumePromptedWindow == QStringLiteral("w1"); }},
        {R"({"wexoraCostumePromptedWindow":false})", [](const auto& s) { return !s.wexoraCostumePromptedWindow; }},
        {R"({"autoFoldMinutes":7.5,"undoSeconds":8})",
         [](const auto& s) { return s.autoFoldMinutes == 5 && s.undoSeconds == 8; }},
        {R"({"autoFoldMinutes":1e300})", [](const auto& s) { return s.autoFoldMinutes == 5; }},
        {R"({"coolCheck":0,"onboardingDone":true})", [](const auto& s) { return s.coolCheck && s.onboardingDone; }},
        {R"({"lastCounterStyle":"thickBlack","defaultRantTone":"Firm"})",
         [](const auto& s) {
             return s.lastCounterStyle == CounterStyle::thickBlack && s.defaultRantTone == RantTone::firm;
         }},
        {R"({"wexoraCostume":"cny","llmModel":null})",
         [](const auto& s) { return s.wexoraCostume == WexoraCostumeID::cny && s.llmModel.isEmpty(); }},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(c.check(decodeText(c.json))) << c.json;

    // One bad key among many good ones costs only that key.
    QJsonObject json = customised().toJson();
    json.insert(QStringLiteral("skin"), 3);
    json.insert(QStringLiteral("unknownFutureKey"), QStringLiteral("x"));
    ShieldSettings want = customised();
    want.skin = SkinID::neon;
    EXPECT_EQ(ShieldSettings::fromJson(json), want);
}

// Every one of the 26 fields takes part in equality; texts compare by canonical equivalence, dates by instant.
TEST(ShieldSettingsTest, EqualityCoversEveryFieldAndComparesTextsCanonically)
{
    const std::function<void(ShieldSettings&)> changes[] = {
        [](auto& s) { s.skin = SkinID::glass; },
        [](auto& s) { s.level = SoftenLevel::light; },
        [](auto& s) { s.wexoraCostume = WexoraCostumeID::cny; },
        [](auto& s) { s.wexoraCostumePromptedWindow = QString(); },
        [](auto& s) { s.wexoraSpeaks = false; },
        [](auto& s) { s.wexoraFloatingPetEnabled = false; },
        [](auto& s) { s.autoFoldMinutes = 6; },
        [](auto& s) { s.showToneTags = false; },
        [](auto& s) { s.showPoints = false; },
        [](auto& s) { s.coolCheck = false; },
        [](auto& s) { s.defaultRantTone = RantTone::soft; },
        [](auto& s) { s.lastCounterStyle = CounterStyle::evidence; },
        [](auto& s) { s.undoSeconds = 4; },
        [](auto& s) { s.notifyNewMessages = false; },
        [](auto& s) { s.dailyReport = false; },
        [](auto& s) { s.maskNames = false; },
        [](auto& s) { s.launchAtLogin = false; },
        [](auto& s) { s.shareAnonymized = false; },
        [](auto& s) { s.onboardingDone = true; },
        [](auto& s) { s.consentAt = utc(8, 0); },
        [](auto& s) { s.pausedUntil = utc(8, 0); },
        [](auto& s) { s.llmEnabled = true; },
        [](auto& s) { s.llmModel = QStringLiteral("m"); },
        [](auto& s) { s.llmConsentAt = utc(8, 0); },
        [](auto& s) { s.nativeShield = false; },
        [](auto& s) { s.onboardingIMs = {}; },
    };
    ASSERT_EQ(std::size(changes), 26u);
    for (size_t i = 0; i < std::size(changes); ++i) {
        ShieldSettings changed;
        changes[i](changed);
        EXPECT_NE(changed, ShieldSettings{}) << "field " << i + 1;
        EXPECT_EQ(changed, changed) << "field " << i + 1;
    }

    ShieldSettings composed = customised();
    composed.llmModel = QStringLiteral("mod\u00e8le");
    composed.wexoraCostumePromptedWindow = QStringLiteral("f\u00eate");
    ShieldSettings decomposed = composed;
    decomposed.llmModel = QStringLiteral("mode\u0300le");
    decomposed.wexoraCostumePromptedWindow = QStringLiteral("fe\u0302te");
    EXPECT_EQ(composed, decomposed);
    decomposed.llmModel = QStringLiteral("Mod\u00e8le");
    EXPECT_NE(composed, decomposed) << "case counts";

    ShieldSettings shifted = customised();
    shifted.pausedUntil = shifted.pausedUntil->toTimeZone(QTimeZone(8 * 3600));
    EXPECT_EQ(shifted, customised());
}

TEST(ShieldSettingsTest, ValuesThatAreNotObjectsDoNotDecode)
{
    for (const char* bad : {"[]", "\"neon\"", "7", "", "{\"skin\":", "null"})
        EXPECT_FALSE(ShieldSettings::decode(QByteArray(bad))) << bad;
}

TEST(ShieldSettingsTest, SurvivesARestartThroughPreferencesFiles)
{
    TempDir dir;
    const QString key = QStringLiteral("shield.settings.v1");
    {
        FilePreferences prefs(dir.path(), QStringLiteral("app.test"), QStringLiteral("app.test"));
        ASSERT_TRUE(prefs.setValue(key, customised().encode()));
    }
    FilePreferences reopened(dir.path(), QStringLiteral("app.test"), QStringLiteral("app.test"));
    EXPECT_EQ(ShieldSettings::decode(reopened.value(key).toByteArray()), customised());
}
