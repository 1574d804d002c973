#pragma once

#include "design/DesignWidget.h"

class QPainter;

namespace wexora {

// The product logo in a square of `size` points, its corners rounded to size × 9 / 34. Decorative, so hidden
// from accessibility.
class AgencyLogo : public DesignWidget {
    Q_OBJECT
public:
    explicit AgencyLogo(double size = 34, QWidget* parent = nullptr);

    double cornerRadius() const { return m_size * 9 / 34; }
    QSize sizeHint() const override;
    // Draws the logo into a square `rect` of any painter, at the painter device's pixel ratio (the report image
    // paints it too).
    static void paint(QPainter& painter, const QRectF& rect);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_size;
};

} // namespace wexora
