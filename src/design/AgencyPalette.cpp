#include "design/AgencyPalette.h"

namespace wexora {

namespace {

// Channels and alpha are 8-bit values, as the tokens are written down.
QColor rgb(int red, int green, int blue, int alpha = 255)
{
    return QColor(red, green, blue, alpha);
}

AgencyPalette makeLight()
{
    AgencyPalette p;
    p.isDark = false;
    p.desktop = rgb(243, 243, 243);
    p.sidebar = rgb(250, 250, 250);
    p.canvas = rgb(255, 255, 255);
    p.surface = rgb(255, 255, 255);
    p.inset = rgb(247, 247, 247);
    p.editor = rgb(255, 255, 255);
    p.ink = rgb(23, 23, 23);
    p.muted = rgb(71, 71, 71);
    p.soft = rgb(104, 104, 104);
    p.stroke = rgb(230, 230, 230);
    p.controlStroke = rgb(146, 146, 146);
    p.hover = rgb(243, 243, 243);
    p.selected = rgb(237, 237, 237);
    p.primary = rgb(24, 24, 24);
    p.primaryHover = rgb(53, 53, 53);
    p.onPrimary = rgb(255, 255, 255);
    p.focus = rgb(77, 77, 77);
    p.brand = rgb(226, 248, 141);
    p.brandTint = rgb(244, 249, 229);
    p.brandInk = rgb(36, 44, 19);
    p.danger = rgb(165, 52, 55);
    p.success = rgb(40, 99, 68);
    p.voiceSurface = rgb(25, 26, 24);
    p.voiceHover = rgb(34, 37, 30);
    p.voiceInk = rgb(246, 247, 243);
    p.voiceMeta = rgb(195, 200, 188);
    p.signalLine = rgb(115, 126, 100);
    p.signalAccent = rgb(163, 183, 93);
    p.signalGrid = rgb(161, 173, 145, 43);
    p.signalGlow = rgb(236, 245, 204, 128);
    p.scrim = rgb(18, 18, 18, 51);
    p.panelShadows = {{rgb(0, 0, 0, 11), 15, 10}, {rgb(0, 0, 0, 8), 3, 2}};
    return p;
}

AgencyPalette makeDark()
{
    AgencyPalette p;
    p.isDark = true;
    p.desktop = rgb(16, 16, 16);
    p.sidebar = rgb(24, 24, 24);
    p.canvas = rgb(20, 20, 20);
    p.surface = rgb(28, 28, 28);
    p.inset = rgb(36, 36, 36);
    p.editor = rgb(23, 23, 23);
    p.ink = rgb(244, 244, 244);
    p.muted = rgb(196, 196, 196);
    p.soft = rgb(170, 170, 170);
    p.stroke = rgb(51, 51, 51);
    p.controlStroke = rgb(116, 116, 116);
    p.hover = rgb(40, 40, 40);
    p.selected = rgb(48, 48, 48);
    p.primary = rgb(241, 241, 241);
    p.primaryHover = rgb(255, 255, 255);
    p.onPrimary = rgb(23, 23, 23);
    p.focus = rgb(201, 201, 201);
    p.brand = rgb(226, 248, 141);
    p.brandTint = rgb(41, 45, 32);
    p.brandInk = rgb(36, 44, 19);
    p.danger = rgb(255, 166, 165);
    p.success = rgb(165, 217, 181);
    p.voiceSurface = rgb(25, 26, 24);
    p.voiceHover = rgb(34, 37, 30);
    p.voiceInk = rgb(246, 247, 243);
    p.voiceMeta = rgb(195, 200, 188);
    p.signalLine = rgb(133, 143, 120);
    p.signalAccent = rgb(210, 233, 134);
    p.signalGrid = rgb(185, 195, 171, 35);
    p.signalGlow = rgb(109, 129, 46, 37);
    p.scrim = rgb(0, 0, 0, 114);
    p.panelShadows = {{rgb(0, 0, 0, 80), 16, 12}, {rgb(0, 0, 0, 40), 3.5, 2}};
    return p;
}

} // namespace

const AgencyPalette& AgencyPalette::light()
{
    static const AgencyPalette palette = makeLight();
    return palette;
}

const AgencyPalette& AgencyPalette::dark()
{
    static const AgencyPalette palette = makeDark();
    return palette;
}

const AgencyPalette& AgencyPalette::forScheme(ColorScheme scheme)
{
    return scheme == ColorScheme::dark ? dark() : light();
}

} // namespace wexora
