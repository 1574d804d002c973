// The agency palette as the design tables give it, written out by a script for this test.
#pragma once

#include "design/AgencyPalette.h"

namespace wexora::palette_table {

struct Row {
    const char* name;
    QColor AgencyPalette::*token;
    int light[4];
    int dark[4];
};

inline const Row kRows[] = {
    {"desktop", &AgencyPalette::desktop, {243, 243, 243, 255}, {16, 16, 16, 255}},
    {"sidebar", &AgencyPalette::sidebar, {250, 250, 250, 255}, {24, 24, 24, 255}},
    {"canvas", &AgencyPalette::canvas, {255, 255, 255, 255}, {20, 20, 20, 255}},
    {"surface", &AgencyPalette::surface, {255, 255, 255, 255}, {28, 28, 28, 255}},
    {"inset", &AgencyPalette::inset, {247, 247, 247, 255}, {36, 36, 36, 255}},
    {"editor", &AgencyPalette::editor, {255, 255, 255, 255}, {23, 23, 23, 255}},
    {"ink", &AgencyPalette::ink, {23, 23, 23, 255}, {244, 244, 244, 255}},
    {"muted", &AgencyPalette::muted, {71, 71, 71, 255}, {196, 196, 196, 255}},
    {"soft", &AgencyPalette::soft, {104, 104, 104, 255}, {170, 170, 170, 255}},
    {"stroke", &AgencyPalette::stroke, {230, 230, 230, 255}, {51, 51, 51, 255}},
    {"controlStroke", &AgencyPalette::controlStroke, {146, 146, 146, 255}, {116, 116, 116, 255}},
    {"hover", &AgencyPalette::hover, {243, 243, 243, 255}, {40, 40, 40, 255}},
    {"selected", &AgencyPalette::selected, {237, 237, 237, 255}, {48, 48, 48, 255}},
    {"primary", &AgencyPalette::primary, {24, 24, 24, 255}, {241, 241, 241, 255}},
    {"primaryHover", &AgencyPalette::primaryHover, {53, 53, 53, 255}, {255, 255, 255, 255}},
    {"onPrimary", &AgencyPalette::onPrimary, {255, 255, 255, 255}, {23, 23, 23, 255}},
    {"focus", &AgencyPalette::focus, {77, 77, 77, 255}, {201, 201, 201, 255}},
    {"brand", &AgencyPalette::brand, {226, 248, 141, 255}, {226, 248, 141, 255}},
    {"brandTint", &AgencyPalette::brandTint, {244, 249, 229, 255}, {41, 45, 32, 255}},
    {"brandInk", &AgencyPalette::brandInk, {36, 44, 19, 255}, {36, 44, 19, 255}},
    {"danger", &AgencyPalette::danger, {165, 52, 55, 255}, {255, 166, 165, 255}},
    {"success", &AgencyPalette::success, {40, 99, 68, 255}, {165, 217, 181, 255}},
    {"voiceSurface", &AgencyPalette::voiceSurface, {25, 26, 24, 255}, {25, 26, 24, 255}},
    {"voiceHover", &AgencyPalette::voiceHover, {34, 37, 30, 255}, {34, 37, 30, 255}},
    {"voiceInk", &AgencyPalette::voiceInk, {246, 247, 243, 255}, {246, 247, 243, 255}},
    {"voiceMeta", &AgencyPalette::voiceMeta, {195, 200, 188, 255}, {195, 200, 188, 255}},
    {"signalLine", &AgencyPalette::signalLine, {115, 126, 100, 255}, {133, 143, 120, 255}},
    {"signalAccent", &AgencyPalette::signalAccent, {163, 183, 93, 255}, {210, 233, 134, 255}},
    {"signalGrid", &AgencyPalette::signalGrid, {161, 173, 145, 43}, {185, 195, 171, 35}},
    {"signalGlow", &AgencyPalette::signalGlow, {236, 245, 204, 128}, {109, 129, 46, 37}},
    {"scrim", &AgencyPalette::scrim, {18, 18, 18, 51}, {0, 0, 0, 114}},
};

} // namespace wexora::palette_table
