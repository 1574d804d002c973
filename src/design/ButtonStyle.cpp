#include "design/ButtonStyle.h"

#include "design/ColorOpacity.h"
#include "design/DesignFont.h"

namespace wexora {

namespace {

ButtonLook agencyLook(ButtonStyle style, const AgencyPalette& p, bool enabled, bool pressed)
{
    ButtonLook look;
    look.radius = 8;
    look.opacity = enabled ? 1 : 0.4;
    switch (style) {
    case ButtonStyle::agencyPrimary:
        look.font = designFont(13, FontWeight::semibold);
        look.paddingH = 16;
        look.minHeight = 34;
        look.fill = pressed ? p.primaryHover : p.primary;
        look.text = p.onPrimary;
        break;
    case ButtonStyle::agencyBrand:
        look.font = designFont(13, FontWeight::semibold);
        look.paddingH = 16;
        look.minHeight = 34;
        look.fill = p.brand;
        look.fillOpacity = pressed ? 0.8 : 1;
        look.text = p.brandInk;
        break;
    case ButtonStyle::agencySecondary:
        look.font = designFont(13, FontWeight::semibold);
        look.paddingH = 14;
        look.minHeight = 34;
        look.fill = pressed ? p.selected : p.surface;
        look.border = withOpacity(p.controlStroke, 0.6);
        look.text = p.ink;
        break;
    default: // the ghost style ignores the enabled flag
        look.font = designFont(13);
        look.paddingH = 10;
        look.minHeight = 30;
        look.fill = pressed ? p.selected : QColor(Qt::transparent);
        look.text = p.muted;
        look.opacity = 1;
        break;
    }
    return look;
}

ButtonLook skinnedLook(ButtonStyle style, const DesignEnvironment& environment, bool enabled, bool pressed)
{
    const auto& p = environment.palette;
    const auto& skin = environment.skin;
    const bool agency = environment.agencyDesign;
    const bool rounded = !agency && skin.id == SkinID::soft;
    ButtonLook look;
    look.paddingH = style == ButtonStyle::skinPrimary ? 18 : 14;
    look.opacity = pressed ? 0.8 : 1;
    if (style == ButtonStyle::skinPrimary) {
        look.font = agency ? designFont(13, FontWeight::semibold) : designFont(14, FontWeight::bold, rounded);
        look.minHeight = agency ? 34 : 38;
        look.radius = agency ? 8 : skin.usesGlass ? 19 : skin.radius * 0.7;
        if (agency) {
            look.text = enabled ? p.onPrimary : p.soft;
            look.fill = enabled ? p.primary : p.stroke;
        } else {
            look.text = enabled ? skin.onAccent : skin.secondary;
            look.fill = enabled ? skin.accent : skin.border;
        }
        return look;
    }
    look.font = agency ? designFont(13) : designFont(13, FontWeight::medium, rounded);
    look.minHeight = 34;
    look.radius = agency ? 8 : skin.usesGlass ? 17 : skin.radius * 0.7;
    look.text = agency ? p.ink : skin.ink;
    look.fill = agency ? p.surface : skin.card;
    // In the agency look the outline is the agency secondary button's: the hairline stroke all but vanishes
    // against the surface, in dark even more than in light.
    look.border = agency ? withOpacity(p.controlStroke, 0.6) : skin.border;
    return look;
}

} // namespace

ButtonLook buttonLook(ButtonStyle style, const DesignEnvironment& environment, bool enabled, bool pressed)
{
    if (style == ButtonStyle::skinPrimary || style == ButtonStyle::skinSecondary)
        return skinnedLook(style, environment, enabled, pressed);
    return agencyLook(style, environment.palette, enabled, pressed);
}

} // namespace wexora
