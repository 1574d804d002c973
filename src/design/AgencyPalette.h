#pragma once

#include "design/AgencyShadow.h"
#include "platform/ColorScheme.h"

#include <QtCore/QList>
#include <QtGui/QColor>

namespace wexora {

// The colour tokens of the agency look. Exactly two exist, light and dark, built once and copied by value.
struct AgencyPalette {
    bool isDark = false;
    QColor desktop;
    QColor sidebar;
    QColor canvas;
    QColor surface;
    QColor inset;
    QColor editor;
    QColor ink;
    QColor muted;
    QColor soft;
    QColor stroke;
    QColor controlStroke;
    QColor hover;
    QColor selected;
    QColor primary;
    QColor primaryHover;
    QColor onPrimary;
    QColor focus;
    QColor brand;
    QColor brandTint;
    QColor brandInk;
    QColor danger;
    QColor success;
    QColor voiceSurface;
    QColor voiceHover;
    QColor voiceInk;
    QColor voiceMeta;
    QColor signalLine;
    QColor signalAccent;
    QColor signalGrid;
    QColor signalGlow;
    QColor scrim;
    QList<AgencyShadow> panelShadows; // applied in list order: the first is the inner shadow

    bool operator==(const AgencyPalette&) const = default;

    static const AgencyPalette& light();
    static const AgencyPalette& dark();
    static const AgencyPalette& forScheme(ColorScheme scheme);
};

} // namespace wexora
