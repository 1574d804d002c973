#pragma once

#include "design/Symbol.h"

#include <QtCore/QRectF>
#include <QtGui/QColor>
#include <QtGui/QImage>

class QPainter;

namespace wexora {

// Draws symbols in one colour. The set's artwork is black on clear; it is rendered once per name, pixel size
// and colour and kept, so a repaint only blits.
class SymbolPainter {
public:
    // The symbol at a font size (points), as tall as that size, tinted with `color`.
    static QImage image(Symbol symbol, double size, const QColor& color, qreal devicePixelRatio = 1.0);
    // Centres the symbol in `rect`.
    static void paint(QPainter& painter, const QRectF& rect, Symbol symbol, double size, const QColor& color);
};

} // namespace wexora
