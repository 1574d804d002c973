#pragma once

#include "design/DesignWidget.h"
#include "design/Symbol.h"

namespace wexora {

// A symbol tile: the symbol at half the tile's side, medium weight, centred in a square with corners of 10
// whatever its size; tinted tiles sit on `brandTint`, the others on `inset` with a hairline.
class AgencyGlyph : public DesignWidget {
    Q_OBJECT
public:
    AgencyGlyph(Symbol icon, double size, bool tinted, QWidget* parent = nullptr);

    static constexpr double kCornerRadius = 10;
    double symbolSize() const { return m_size * 0.5; }
    QSize sizeHint() const override { return QSize(qCeil(m_size), qCeil(m_size)); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Symbol m_icon;
    double m_size;
    bool m_tinted;
};

} // namespace wexora
