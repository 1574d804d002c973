#include "design/ButtonStyle.h"
#include "design/ColorOpacity.h"

#include <gtest/gtest.h>

namespace wexora {
namespace {

DesignEnvironment agencyEnvironment(const AgencyPalette& palette)
{
    DesignEnvironment environment;
    environment.palette = palette;
    environment.agencyDesign = true;
    return environment;
}

DesignEnvironment skinEnvironment(const Skin& skin)
{
    DesignEnvironment environment;
    environment.skin = skin;
    return environment;
}

TEST(ButtonLook, AgencyStyles)
{
    const auto& p = AgencyPalette::light();
    const auto env = agencyEnvironment(p);
    const struct {
        ButtonStyle style;
        double padding;
        double height;
        QColor idle;
        QColor pressed;
        QColor text;
    } cases[] = {
        {ButtonStyle::agencyPrimary, 16, 34, p.primary, p.primaryHover, p.onPrimary},
        {ButtonStyle::agencyBrand, 16, 34, p.brand, p.brand, p.brandInk},
        {ButtonStyle::agencySecondary, 14, 34, p.surface, p.selected, p.ink},
        {ButtonStyle::agencyGhost, 10, 30, Qt::transparent, p.selected, p.muted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.style));
        const ButtonLook idle = buttonLook(c.style, env, true, false);
        const ButtonLook pressed = buttonLook(c.style, env, true, true);
        EXPECT_EQ(idle.paddingH, c.padding);
        EXPECT_EQ(idle.minHeight, c.height);
        EXPECT_EQ(idle.radius, 8);
        EXPECT_EQ(idle.fill, c.idle);
        EXPECT_EQ(pressed.fill, c.pressed);
        EXPECT_EQ(idle.text, c.text);
        EXPECT_EQ(idle.font.pixelSize(), 13);
    }
    // The brand fill lightens to 0.8 while pressed; its text does not.
    EXPECT_EQ(buttonLook(ButtonStyle::agencyBrand, env, true, true).fillOpacity, 0.8);
    EXPECT_EQ(buttonLook(ButtonStyle::agencyBrand, env, true, true).opacity, 1);
    // The secondary border is controlStroke at 0.6, a hairline inside.
    const ButtonLook secondary = buttonLook(ButtonStyle::agencySecondary, env, true, false);
    EXPECT_EQ(secondary.border.rgb(), p.controlStroke.rgb());
    EXPECT_NEAR(secondary.border.alphaF(), 0.6, 0.01);
    EXPECT_FALSE(secondary.borderCentered);
}

TEST(ButtonLook, DisabledAgencyButtonsDimExceptGhost)
{
    const auto env = agencyEnvironment(AgencyPalette::dark());
    for (const auto style : {ButtonStyle::agencyPrimary, ButtonStyle::agencyBrand, ButtonStyle::agencySecondary})
        EXPECT_EQ(buttonLook(style, env, false, false).opacity, 0.4);
    EXPECT_EQ(buttonLook(ButtonStyle::agencyGhost, env, false, false).opacity, 1);
    EXPECT_EQ(buttonLook(ButtonStyle::agencyGhost, env, false, false).fill,
              buttonLook(ButtonStyle::agencyGhost, env, true, false).fill);
}

TEST(ButtonLook, SkinnedRadiiPerSkin)
{
    const struct {
        const Skin& skin;
        double primary;
        double secondary;
    } cases[] = {
        {Skin::glassLight(), 19, 17}, {Skin::glassDark(), 19, 17}, {Skin::softLight(), 12.6, 12.6},
        {Skin::fire(), 7, 7},         {Skin::neon(), 11.2, 11.2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.skin.name.toStdString());
        const auto env = skinEnvironment(c.skin);
        EXPECT_NEAR(buttonLook(ButtonStyle::skinPrimary, env, true, false).radius, c.primary, 1e-9);
        EXPECT_NEAR(buttonLook(ButtonStyle::skinSecondary, env, true, false).radius, c.secondary, 1e-9);
        EXPECT_EQ(buttonLook(ButtonStyle::skinPrimary, env, true, false).minHeight, 38);
        EXPECT_EQ(buttonLook(ButtonStyle::skinPrimary, env, true, false).font.pixelSize(), 14);
    }
}

TEST(ButtonLook, SkinnedPrimaryColoursAndPressedOpacity)
{
    const auto env = skinEnvironment(Skin::glassLight());
    const ButtonLook enabled = buttonLook(ButtonStyle::skinPrimary, env, true, false);
    EXPECT_EQ(enabled.fill, Skin::glassLight().accent);
    EXPECT_EQ(enabled.text, Skin::glassLight().onAccent);
    // Disabled in glass light: fill is the border, white at 0.85; text secondary; pressed still dims to 0.8.
    const ButtonLook disabledPressed = buttonLook(ButtonStyle::skinPrimary, env, false, true);
    QColor border(255, 255, 255);
    border.setAlphaF(0.85f);
    EXPECT_EQ(disabledPressed.fill, border);
    EXPECT_EQ(disabledPressed.text, QColor(72, 72, 79));
    EXPECT_EQ(disabledPressed.opacity, 0.8);
    const ButtonLook secondary = buttonLook(ButtonStyle::skinSecondary, skinEnvironment(Skin::fire()), true, false);
    EXPECT_EQ(secondary.fill, Skin::fire().card);
    EXPECT_EQ(secondary.border, Skin::fire().border);
    EXPECT_EQ(secondary.text, Skin::fire().ink);
}

TEST(ButtonLook, AgencyLookOverridesTheSkin)
{
    DesignEnvironment env = skinEnvironment(Skin::fire());
    env.agencyDesign = true;
    env.palette = AgencyPalette::light();
    const ButtonLook primary = buttonLook(ButtonStyle::skinPrimary, env, true, false);
    EXPECT_EQ(primary.fill, AgencyPalette::light().primary);
    EXPECT_EQ(primary.radius, 8);
    EXPECT_EQ(primary.minHeight, 34);
    EXPECT_EQ(primary.font.pixelSize(), 13);
    const ButtonLook disabled = buttonLook(ButtonStyle::skinPrimary, env, false, false);
    EXPECT_EQ(disabled.fill, AgencyPalette::light().stroke);
    EXPECT_EQ(disabled.text, AgencyPalette::light().soft);
    const ButtonLook secondary = buttonLook(ButtonStyle::skinSecondary, env, true, true);
    EXPECT_EQ(secondary.fill, AgencyPalette::light().surface);
    EXPECT_EQ(secondary.border, withOpacity(AgencyPalette::light().controlStroke, 0.6)) << "an outline that shows";
    EXPECT_EQ(secondary.opacity, 0.8);
}

} // namespace
} // namespace wexora
