#include "stores/ShieldSettings.h"

#include "platform/FilePreferences.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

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
    EXPECT_EQ(skinIDFromString(u"neon"), SkinID::neon);
    EXPECT_EQ(skinIDFromString(u"Neon"), std::nullopt);
    EXPECT_EQ(skinIDFromString(u"paper"), std::nullopt);
    EXPECT_EQ(toString(SkinID::glass), QStringLiteral("glass"));
    EXPECT_EQ(wexoraCostumeFromString(u"cny"), WexoraCostumeID::cny);
    EXPECT_EQ(wexoraCostumeFromString(u"CNY"), std::nullopt);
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
        {R"({"onboardingIMs":["wecom","qq"]})", [](const auto& s) { return s.onboardingIMs == QList{ChatSource::feishu}; }},
        {R"({"onboardingIMs":[]})", [](const auto& s) { return s.onboardingIMs.isEmpty(); }},
        {R"({"onboardingIMs":"wecom"})", [](const auto& s) { return s.onboardingIMs == QList{ChatSource::feishu}; }},
        {R"({"onboardingIMs":["dingtalk","wecom"]})", [](const auto& s) { return s.onboardingIMs == QList{ChatSource::dingtalk, ChatSource::wecom}; }},
        {R"({"pausedUntil":"2025-03-01T09:30:00.500Z"})", [](const auto& s) { return !s.pausedUntil; }},
        {R"({"pausedUntil":"2025-03-01T09:30:00Z"})", [](const auto& s) { return s.pausedUntil == utc(9, 30); }},
        {R"({"pausedUntil":"2025-03-01T17:30:00+08:00"})", [](const auto& s) { return s.pausedUntil == utc(9, 30); }},
        {R"({"pausedUntil":"2025-03-01 09:30:00"})", [](const auto& s) { return !s.pausedUntil; }},
        {R"({"pausedUntil":"2025-02-30T09:30:00Z"})", [](const auto& s) { return !s.pausedUntil; }},
        {R"({"consentAt":null,"llmConsentAt":12})", [](const auto& s) { return !s.consentAt && !s.llmConsentAt; }},
        {R"({"wexoraCostumePromptedWindow":"w1"})", [](const auto& s) { return s.wexoraCostumePromptedWindow == QStringLiteral("w1"); }},
        {R"({"wexoraCostumePromptedWindow":false})", [](const auto& s) { return !s.wexoraCostumePromptedWindow; }},
        {R"({"autoFoldMinutes":7.5,"undoSeconds":8})", [](const auto& s) { return s.autoFoldMinutes == 5 && s.undoSeconds == 8; }},
        {R"({"autoFoldMinutes":1e300})", [](const auto& s) { return s.autoFoldMinutes == 5; }},
        {R"({"coolCheck":0,"onboardingDone":true})", [](const auto& s) { return s.coolCheck && s.onboardingDone; }},
        {R"({"lastCounterStyle":"thickBlack","defaultRantTone":"Firm"})",
         [](const auto& s) { return s.lastCounterStyle == CounterStyle::thickBlack && s.defaultRantTone == RantTone::firm; }},
        {R"({"wexoraCostume":"cny","llmModel":null})", [](const auto& s) { return s.wexoraCostume == WexoraCostumeID::cny && s.llmModel.isEmpty(); }},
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
