#pragma once

#include "design/FontWeight.h"

#include <QtGui/QFont>

namespace wexora {

// The system font of the design: Noto Sans CJK SC, sized in points taken as device-independent pixels.
// The installed family has a regular and a bold face only, so medium falls to regular and semibold, heavy and
// black to bold; no rounded design is installed, so a rounded request gets the default design.
QFont designFont(double size, FontWeight weight = FontWeight::regular, bool rounded = false);
// The family every component draws with.
QString designFontFamily();
// Makes the design's family the application's default, at the platform's default size, so Qt's own widgets
// (the menu bar, message boxes) draw Chinese in the design's Simplified Chinese face instead of whichever CJK
// face the locale's fallback picks, and no second CJK face is opened for them.
void applyDesignFontToApplication();

} // namespace wexora
