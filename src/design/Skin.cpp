#include "design/Skin.h"

#include "design/DesignFont.h"
#include "design/SkinTables.h"

namespace wexora {

using namespace Qt::StringLiterals;

namespace {

Skin makeSkin(SkinID id, const QString& name, double radius, bool usesGlass, std::optional<ColorScheme> forced,
              FontWeight weight, bool rounded, const SkinCopy& copy, void (*colours)(Skin&))
{
    Skin skin;
    skin.id = id;
    skin.name = name;
    skin.radius = radius;
    skin.usesGlass = usesGlass;
    skin.forcedScheme = forced;
    skin.displayWeight = weight;
    skin.displayRounded = rounded;
    skin.copy = copy;
    colours(skin);
    return skin;
}

} // namespace

QFont Skin::displayFont(double size) const
{
    return designFont(size, displayWeight, displayRounded);
}

const Skin& Skin::glassLight()
{
    static const Skin skin = makeSkin(SkinID::glass, u"磨砂玻璃护罩"_s, 18, true, std::nullopt, FontWeight::bold, false,
                                      SkinCopy::glass(), applySkinColoursGlassLight);
    return skin;
}

const Skin& Skin::glassDark()
{
    static const Skin skin = makeSkin(SkinID::glass, u"磨砂玻璃护罩"_s, 18, true, std::nullopt, FontWeight::bold, false,
                                      SkinCopy::glass(), applySkinColoursGlassDark);
    return skin;
}

const Skin& Skin::softLight()
{
    static const Skin skin = makeSkin(SkinID::soft, u"软萌"_s, 18, false, std::nullopt, FontWeight::heavy, true,
                                      SkinCopy::soft(), applySkinColoursSoftLight);
    return skin;
}

const Skin& Skin::softDark()
{
    static const Skin skin = makeSkin(SkinID::soft, u"软萌"_s, 18, false, std::nullopt, FontWeight::heavy, true,
                                      SkinCopy::soft(), applySkinColoursSoftDark);
    return skin;
}

const Skin& Skin::fire()
{
    static const Skin skin = makeSkin(SkinID::fire, u"火爆脾气"_s, 10, false, ColorScheme::dark, FontWeight::black,
                                      false, SkinCopy::fire(), applySkinColoursFire);
    return skin;
}

const Skin& Skin::neon()
{
    static const Skin skin = makeSkin(SkinID::neon, u"Wexora霓光"_s, 16, false, ColorScheme::dark, FontWeight::bold,
                                      false, SkinCopy::neon(), applySkinColoursNeon);
    return skin;
}

Skin Skin::preset(SkinID id, ColorScheme scheme)
{
    const bool dark = scheme == ColorScheme::dark;
    switch (id) {
    case SkinID::glass:
        return dark ? glassDark() : glassLight();
    case SkinID::soft:
        return dark ? softDark() : softLight();
    case SkinID::fire:
        return fire();
    case SkinID::neon:
        return neon();
    }
    return glassLight();
}

Skin Skin::native(bool systemIsDarkMode)
{
    return systemIsDarkMode ? neon() : glassLight();
}

} // namespace wexora
