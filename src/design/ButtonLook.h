#pragma once

#include <QtGui/QColor>
#include <QtGui/QFont>

namespace wexora {

// Everything a button style decides: font, colours, padding, height, corner, border and opacities.
struct ButtonLook {
    QFont font;
    QColor text;
    double paddingH = 0;
    double minHeight = 0;
    double radius = 0;
    QColor fill;                     // drawn at fillOpacity
    double fillOpacity = 1;          // the brand style lightens only its fill while pressed
    QColor border = Qt::transparent; // clear for none
    bool borderCentered = false;     // otherwise a hairline inside the outline
    double opacity = 1;              // the whole drawn button, background included
};

} // namespace wexora
