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

} // namespace wexora
