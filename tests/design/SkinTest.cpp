#include "design/Skin.h"
#include "design/SkinCopy.h"

#include <gtest/gtest.h>

namespace wexora {
namespace {

using namespace Qt::StringLiterals;

QColor rgb(int r, int g, int b, double opacity = 1.0)
{
    QColor c(r, g, b);
    c.setAlphaF(static_cast<float>(opacity));
    return c;
}

TEST(SkinPresets, IdentityNameRadiusFlags)
{
    const struct {
        const Skin& skin;
        SkinID id;
        QString name;
        double radius;
        bool glass;
        std::optional<ColorScheme> forced;
    } cases[] = {
        {Skin::glassLight(), SkinID::glass, u"磨砂玻璃护罩"_s, 18, true, std::nullopt},
        {Skin::glassDark(), SkinID::glass, u"磨砂玻璃护罩"_s, 18, true, std::nullopt},
        {Skin::softLight(), SkinID::soft, u"软萌"_s, 18, false, std::nullopt},
        {Skin::softDark(), SkinID::soft, u"软萌"_s, 18, false, std::nullopt},
        {Skin::fire(), SkinID::fire, u"火爆脾气"_s, 10, false, ColorScheme::dark},
        {Skin::neon(), SkinID::neon, u"Wexora霓光"_s, 16, false, ColorScheme::dark},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(c.skin.id, c.id);
        EXPECT_EQ(c.skin.name, c.name);
        EXPECT_EQ(c.skin.radius, c.radius);
        EXPECT_EQ(c.skin.usesGlass, c.glass);
        EXPECT_EQ(c.skin.forcedScheme, c.forced);
    }
    EXPECT_TRUE(Skin::fire().isForcedDark());
    EXPECT_FALSE(Skin::glassDark().isForcedDark());
}

// A sample of each column of the colour table, including the telling features.
TEST(SkinPresets, ColoursFromTheTable)
{
    EXPECT_EQ(Skin::glassLight().background, rgb(232, 236, 248));
    EXPECT_EQ(Skin::glassLight().surface, rgb(255, 255, 255, 0.42));
    EXPECT_EQ(Skin::glassLight().card, rgb(255, 255, 255, 0.66));
    EXPECT_EQ(Skin::glassLight().border, rgb(255, 255, 255, 0.85));
    EXPECT_EQ(Skin::glassLight().outgoing, rgb(0, 100, 204, 0.9));
    EXPECT_EQ(Skin::glassLight().thornBg, rgb(255, 110, 80, 0.13));
    EXPECT_EQ(Skin::glassDark().surface, rgb(30, 32, 44, 0.55));
    EXPECT_EQ(Skin::glassDark().border, rgb(255, 255, 255, 0.12));
    EXPECT_EQ(Skin::glassDark().rantBg, rgb(58, 26, 16, 0.7));
    EXPECT_EQ(Skin::softLight().accent, rgb(34, 30, 51));
    EXPECT_EQ(Skin::softLight().accent, Skin::softLight().ink);
    EXPECT_EQ(Skin::softDark().onAccent, rgb(34, 30, 51));
    EXPECT_EQ(Skin::softDark().rantInk, rgb(255, 210, 191));
    EXPECT_EQ(Skin::fire().thornBg, rgb(38, 38, 38));
    EXPECT_EQ(Skin::fire().accent, rgb(255, 90, 31));
    EXPECT_EQ(Skin::fire().warning, rgb(255, 194, 26));
    EXPECT_EQ(Skin::neon().accent, rgb(203, 250, 99));
    EXPECT_EQ(Skin::neon().safe, Skin::neon().accent);
    EXPECT_EQ(Skin::neon().onOutgoing, rgb(255, 255, 255));
    EXPECT_EQ(Skin::neon().background, rgb(8, 13, 27));
}

TEST(SkinPresets, PresetFollowsTheSchemeOnlyForGlassAndSoft)
{
    const auto idAndBackground = [](const Skin& s) { return std::pair(s.id, s.background.rgba()); };
    EXPECT_EQ(idAndBackground(Skin::preset(SkinID::glass, ColorScheme::light)), idAndBackground(Skin::glassLight()));
    EXPECT_EQ(idAndBackground(Skin::preset(SkinID::glass, ColorScheme::dark)), idAndBackground(Skin::glassDark()));
    EXPECT_EQ(idAndBackground(Skin::preset(SkinID::soft, ColorScheme::light)), idAndBackground(Skin::softLight()));
    EXPECT_EQ(idAndBackground(Skin::preset(SkinID::soft, ColorScheme::dark)), idAndBackground(Skin::softDark()));
    for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        EXPECT_EQ(idAndBackground(Skin::preset(SkinID::fire, scheme)), idAndBackground(Skin::fire()));
        EXPECT_EQ(idAndBackground(Skin::preset(SkinID::neon, scheme)), idAndBackground(Skin::neon()));
    }
}

TEST(SkinPresets, WhichSkinASurfaceUses)
{
    // Texts follow the user's skin with the light scheme, whatever the system; native surfaces follow the
    // system and ignore the setting.
    const Skin reportSkin = Skin::preset(SkinID::soft, ColorScheme::light);
    EXPECT_EQ(reportSkin.copy.reportTitle, u"今日体面战报"_s);
    EXPECT_EQ(reportSkin.background, Skin::softLight().background);
    EXPECT_EQ(Skin::native(true).id, SkinID::neon);
    EXPECT_EQ(Skin::native(false).id, SkinID::glass);
    EXPECT_EQ(Skin::native(false).background, Skin::glassLight().background);
}

TEST(SkinPresets, DisplayFonts)
{
    EXPECT_EQ(Skin::glassLight().displayWeight, FontWeight::bold);
    EXPECT_EQ(Skin::softLight().displayWeight, FontWeight::heavy);
    EXPECT_TRUE(Skin::softDark().displayRounded);
    EXPECT_EQ(Skin::fire().displayWeight, FontWeight::black);
    EXPECT_EQ(Skin::neon().displayWeight, FontWeight::bold);
    EXPECT_EQ(Skin::fire().displayFont(28).pixelSize(), 28);
    EXPECT_EQ(Skin::fire().displayFont(28).family(), QStringLiteral("Noto Sans CJK SC"));
}

TEST(SkinCopy, FormattersWithEdgeValues)
{
    EXPECT_EQ(SkinCopy::glass().countToday(0), u"挡下 0 处"_s);
    EXPECT_EQ(SkinCopy::glass().countToday(12), u"挡下 12 处"_s);
    EXPECT_EQ(SkinCopy::glass().countToday(1234567), u"挡下 1234567 处"_s);
    EXPECT_EQ(SkinCopy::glass().countToday(-3), u"挡下 -3 处"_s);
    EXPECT_EQ(SkinCopy::soft().reportHero(3), u"软软今天替你吞下了 3 根刺"_s);
    EXPECT_EQ(SkinCopy::glass().reportHero(5), u"5 处冲击，全部挡在罩外"_s);
    EXPECT_EQ(SkinCopy::fire().reportHero(2), u"2 发冷枪全部拦截"_s);
    EXPECT_EQ(SkinCopy::neon().originalFolded(250), u"原文已折叠"_s);
    EXPECT_EQ(SkinCopy::glass().originalFolded(250), u"原文在护罩外 · 250 字"_s);
    EXPECT_EQ(SkinCopy::soft().originalFolded(7), u"原话 7 字，软软先收着"_s);
    EXPECT_EQ(SkinCopy::fire().scanningCount(4), u"阿火正在拆弹 · 还有 4 条"_s);
    EXPECT_EQ(SkinCopy::glass().nonText(u"图片"), u"图片还不能柔化，先挡在外面"_s);
    EXPECT_EQ(SkinCopy::soft().nonText(u""), u"里的刺软软还拔不了"_s);
    EXPECT_EQ(SkinCopy::fire().counterSentBadge(u"收到"), u"开火发出 · 收到"_s);
    for (const SkinCopy* copy : {&SkinCopy::glass(), &SkinCopy::soft(), &SkinCopy::neon()})
        EXPECT_EQ(copy->counterSentBadge(u"好"), u"回击发出 · 好"_s);
}

TEST(SkinCopy, SeparatorsAreTheNamedCharacters)
{
    // Space, U+00B7, space; and the single character U+2026.
    EXPECT_EQ(SkinCopy::glass().unshieldedSection, u"护罩外\u0020\u00B7\u0020原网页"_s);
    EXPECT_EQ(SkinCopy::glass().counterLoading, u"护罩在找破绽\u2026"_s);
    EXPECT_EQ(SkinCopy::neon().composerHint, u"想怎么说，先写下来\u2026"_s);
}

TEST(SkinCopy, NeonIsGlassWithTwentyThreeFieldsReplaced)
{
    SkinCopy expected = SkinCopy::glass();
    expected.brandTagline = u"火气拦下，正事照收"_s;
    expected.statusOn = u"防御中"_s;
    expected.statusPaused = u"防御已暂停"_s;
    expected.shieldedSection = u"防护会话"_s;
    expected.unshieldedSection = u"其他会话 · 原网页"_s;
    expected.shieldOnBadge = u"防御中"_s;
    expected.softenedBy = u"毒舌已拦截"_s;
    expected.peek = u"查看原文"_s;
    expected.unpeek = u"收起原文"_s;
    expected.originalFolded = TextFormat{u"原文已折叠"_s, {}, false};
    expected.levelTitle = u"防御强度"_s;
    expected.normalReplyTab = u"好好说话"_s;
    expected.rantTab = u"回击模式"_s;
    expected.composerHint = u"想怎么说，先写下来…"_s;
    expected.coolCheckTitle = u"这句，换个更有分寸的说法？"_s;
    expected.rantPanel = u"私密吐槽"_s;
    expected.rantNote = u"只发送改写稿"_s;
    expected.burn = u"粉碎原话"_s;
    expected.politeTitle = u"专业回复"_s;
    expected.sendPolite = u"发送回复"_s;
    expected.mascot = u"Wexora"_s;
    expected.counterLoading = u"正在找一个有底气的回法…"_s;
    expected.counterSend = u"发出回击"_s;
    EXPECT_EQ(SkinCopy::neon(), expected);
    EXPECT_EQ(SkinCopy::neon().levelNames, SkinCopy::glass().levelNames);
    EXPECT_EQ(SkinCopy::neon().toneNames, SkinCopy::glass().toneNames);
}

TEST(SkinCopy, TablesPerSkin)
{
    EXPECT_EQ(Skin::glassDark().copy, Skin::glassLight().copy);
    EXPECT_EQ(Skin::softDark().copy, Skin::softLight().copy);
    EXPECT_EQ(SkinCopy::agency(), SkinCopy::glass());
    EXPECT_EQ(SkinCopy::soft().levelNames.value(SoftenLevel::light), u"轻度"_s);
    EXPECT_EQ(SkinCopy::soft().levelNames.value(SoftenLevel::mid), u"中度"_s);
    for (const SkinCopy* copy : {&SkinCopy::glass(), &SkinCopy::fire(), &SkinCopy::neon()}) {
        EXPECT_EQ(copy->levelNames.value(SoftenLevel::light), u"轻"_s);
        EXPECT_EQ(copy->levelNames.value(SoftenLevel::mid), u"中"_s);
    }
    for (const SkinCopy* copy : {&SkinCopy::glass(), &SkinCopy::soft(), &SkinCopy::fire(), &SkinCopy::neon()})
        EXPECT_EQ(copy->levelNames.value(SoftenLevel::points), u"只看要点"_s);
    EXPECT_EQ(SkinCopy::fire().toneNames.value(RantTone::firm), u"硬刚"_s);
    EXPECT_EQ(SkinCopy::fire().toneNames.value(RantTone::soft), u"迂回"_s);
    EXPECT_EQ(SkinCopy::glass().toneNames.value(RantTone::cooperative), u"配合"_s);
    EXPECT_EQ(SkinCopy::glass().mascot, u"护罩"_s);
    EXPECT_EQ(SkinCopy::soft().mascot, u"软软"_s);
    EXPECT_EQ(SkinCopy::fire().unit, u"发"_s);
    EXPECT_EQ(SkinCopy::neon().unit, u"处"_s);
    EXPECT_EQ(SkinCopy::soft().ventSuggestion, u"好像只是想骂一顿？可以先不回，或者发一条“我整理一下稍后回复”。"_s);
    EXPECT_EQ(SkinCopy::glass().loginExpiredTitle, u"护罩出现缺口"_s);
    EXPECT_EQ(SkinCopy::fire().counterRephrase, u"换个打法"_s);
}

} // namespace
} // namespace wexora
