#include "sendguard/NativeSendGuardRules.h"
#include "sendguard/NativeCoolCheckView.h"

#include <gtest/gtest.h>

namespace wexora {
namespace {

using Kind = NativeCoolCheckModel::State::Kind;

TEST(NativeSendAllowancesTest, FirstMatchWinsAndEachConsumesWhatItShould)
{
    struct Case {
        const char* name;
        std::optional<std::pair<NativeIMApp, QString>> allowedOriginal;
        std::optional<std::pair<NativeIMApp, QString>> rantText;
        std::optional<QString> pendingSuggestion; // WeCom's held send
        QString text;
        NativeSendAllowed expected;
        bool originalLeft, rantLeft, pendingLeft;
    };
    const auto wecom = [](const char* text) {
        return std::optional(std::pair{NativeIMApp::wecom, QString::fromUtf8(text)});
    };
    const auto ding = [](const char* text) {
        return std::optional(std::pair{NativeIMApp::dingtalk, QString::fromUtf8(text)});
    };
    const Case cases[] = {
        {"restored original passes", wecom("原句"), wecom("原句"), QStringLiteral("原句"), QStringLiteral("原句"),
         NativeSendAllowed::original, false, true, true},
        {"an edited original is spent and the text falls through",
         wecom("原句"),
         {},
         {},
         QStringLiteral("改过"),
         NativeSendAllowed::none,
         false,
         false,
         false},
        {"another client's original is untouched",
         ding("原句"),
         {},
         {},
         QStringLiteral("原句"),
         NativeSendAllowed::none,
         true,
         false,
         false},
        {"the rant text passes once",
         {},
         wecom("回击"),
         QStringLiteral("回击"),
         QStringLiteral("回击"),
         NativeSendAllowed::rant,
         false,
         false,
         true},
        {"an edited rant text stays",
         {},
         wecom("回击"),
         {},
         QStringLiteral("回击!"),
         NativeSendAllowed::none,
         false,
         true,
         false},
        {"the suggestion passes and ends the held send",
         {},
         {},
         QStringLiteral("建议"),
         QStringLiteral("建议"),
         NativeSendAllowed::suggestion,
         false,
         false,
         false},
        {"another text leaves the held send",
         {},
         {},
         QStringLiteral("建议"),
         QStringLiteral("别的"),
         NativeSendAllowed::none,
         false,
         false,
         true},
        {"untrimmed text must match exactly",
         {},
         {},
         QStringLiteral("建议"),
         QStringLiteral("建议 "),
         NativeSendAllowed::none,
         false,
         false,
         true},
    };
    for (const Case& c : cases) {
        NativeSendAllowances a;
        a.allowedOriginal = c.allowedOriginal;
        a.rantText = c.rantText;
        if (c.pendingSuggestion)
            a.pending.insert(NativeIMApp::wecom,
                             {.original = QStringLiteral("原稿"), .suggestion = c.pendingSuggestion});
        EXPECT_EQ(a.allowance(NativeIMApp::wecom, c.text), c.expected) << c.name;
        EXPECT_EQ(a.allowedOriginal.has_value(), c.originalLeft) << c.name;
        EXPECT_EQ(a.rantText.has_value(), c.rantLeft) << c.name;
        EXPECT_EQ(a.pending.contains(NativeIMApp::wecom), c.pendingLeft) << c.name;
    }
}

TEST(NativeSendAllowancesTest, AHeldSendWithoutWordingNeverPassesAnEmptyText)
{
    NativeSendAllowances a;
    a.pending.insert(NativeIMApp::wecom, {.original = QStringLiteral("原稿"), .suggestion = std::nullopt});
    EXPECT_EQ(a.allowance(NativeIMApp::wecom, QString()), NativeSendAllowed::none);
    EXPECT_EQ(a.allowance(NativeIMApp::wecom, QStringLiteral("原稿")), NativeSendAllowed::none);
    EXPECT_TRUE(a.pending.contains(NativeIMApp::wecom));
}

TEST(NativeSendAllowancesTest, EachClientKeepsItsOwnHeldSend)
{
    NativeSendAllowances a;
    a.pending.insert(NativeIMApp::wecom, {.original = QStringLiteral("甲"), .suggestion = QStringLiteral("甲'")});
    a.pending.insert(NativeIMApp::dingtalk, {.original = QStringLiteral("乙"), .suggestion = QStringLiteral("乙'")});
    EXPECT_EQ(a.allowance(NativeIMApp::dingtalk, QStringLiteral("甲'")), NativeSendAllowed::none);
    EXPECT_EQ(a.allowance(NativeIMApp::dingtalk, QStringLiteral("乙'")), NativeSendAllowed::suggestion);
    EXPECT_TRUE(a.pending.contains(NativeIMApp::wecom));
}

TEST(ComposerInAreaTest, OverlapAndVerticalPosition)
{
    const QRectF area(100, 100, 500, 600); // middle at y = 400
    struct Case {
        const char* name;
        std::optional<QRectF> frame;
        QRectF area;
        bool expected;
    };
    const Case cases[] = {
        {"composer under the messages", QRectF(100, 600, 500, 80), area, true},
        {"top exactly at the middle", QRectF(100, 400, 500, 80), area, true},
        {"above the middle (a search field)", QRectF(100, 399, 500, 20), area, false},
        {"half of the narrower width overlaps", QRectF(500, 600, 200, 80), area, true},
        {"less than half overlaps", QRectF(501, 600, 200, 80), area, false},
        {"beside the area", QRectF(700, 600, 200, 80), area, false},
        {"no frame", std::nullopt, area, false},
        {"empty frame", QRectF(100, 600, 0, 80), area, false},
        {"flat frame", QRectF(100, 600, 100, 0), area, false},
        {"empty area", QRectF(100, 600, 500, 80), QRectF(100, 100, 0, 600), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(composerInArea(c.frame, c.area), c.expected) << c.name;
}

TEST(CoolCheckPlacementTest, HeightsWidthsAndOrigin)
{
    EXPECT_EQ(coolCheckCardHeight(NativeCoolCheckModel::State::blocked({}, {})), 150.0);
    EXPECT_EQ(coolCheckCardHeight(NativeCoolCheckModel::State::noSuggestion({}, {})), 120.0);
    EXPECT_EQ(coolCheckCardHeight(NativeCoolCheckModel::State::restored()), 52.0);
    EXPECT_EQ(coolCheckCardHeight(NativeCoolCheckModel::State::hidden()), std::nullopt);
    EXPECT_EQ(coolCheckCardHeight(NativeCoolCheckModel::State::feishuApproved()), std::nullopt);
    EXPECT_EQ(coolCheckCardHeight(NativeCoolCheckModel::State::feishuReview({}, {}, {})), std::nullopt);

    struct Case {
        double composerWidth;
        double cardWidth;
    };
    for (const Case& c : {Case{300, 360}, Case{384, 360}, Case{500, 476}, Case{664, 640}, Case{1000, 640}}) {
        const QRectF card = coolCheckCardFrame(QRectF(100, 700, c.composerWidth, 80), 150);
        EXPECT_EQ(card.width(), c.cardWidth) << c.composerWidth;
        EXPECT_EQ(card.left(), 112);
        EXPECT_EQ(card.bottom(), 692); // 8 above the composer's top
        EXPECT_EQ(card.height(), 150);
    }
}

TEST(CoolCheckToneLabelTest, FireSpeaksOfGunpowderForTheFirstTwoOnly)
{
    EXPECT_EQ(coolCheckToneLabel(ToneTag::strongDispleasure, SkinID::glass), QStringLiteral("语气：强烈不满"));
    EXPECT_EQ(coolCheckToneLabel(ToneTag::strongDispleasure, SkinID::fire), QStringLiteral("火药味：浓"));
    EXPECT_EQ(coolCheckToneLabel(ToneTag::impatient, SkinID::fire), QStringLiteral("火药味：中"));
    EXPECT_EQ(coolCheckToneLabel(ToneTag::impatient, SkinID::neon), QStringLiteral("语气：不耐烦"));
    for (ToneTag tag : {ToneTag::urging, ToneTag::sarcastic, ToneTag::threatening, ToneTag::highUrgency})
        EXPECT_EQ(coolCheckToneLabel(tag, SkinID::fire), coolCheckToneLabel(tag, SkinID::glass));
}

} // namespace
} // namespace wexora
